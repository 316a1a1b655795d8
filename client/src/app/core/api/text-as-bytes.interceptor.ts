import { HttpErrorResponse, type HttpInterceptorFn, HttpResponse } from '@angular/common/http';
import { catchError, map, throwError } from 'rxjs';

/**
 * Fetches a reply asked for as text as bytes and hands it on decoded, the same text. Read as
 * text, the browser decodes each chunk on the page's thread while the reply comes in and joins
 * the pieces at the end; read as bytes, it only gathers them, and one decoding of the whole
 * costs less (about 20 ms less for a 6.6 MB collection list). Replies are JSON, hence UTF-8.
 */
export const textAsBytesInterceptor: HttpInterceptorFn = (req, next) => {
  if (req.responseType !== 'text' || req.reportProgress) return next(req);
  return next(req.clone({ responseType: 'arraybuffer' })).pipe(
    map((event) => (event instanceof HttpResponse ? event.clone({ body: decoded(event.body) }) : event)),
    catchError((e: unknown) => throwError(() => (e instanceof HttpErrorResponse && e.error instanceof ArrayBuffer ? withText(e) : e))),
  );
};

function decoded(body: unknown): unknown {
  return body instanceof ArrayBuffer ? new TextDecoder().decode(body) : body;
}

function withText(e: HttpErrorResponse): HttpErrorResponse {
  return new HttpErrorResponse({
    error: decoded(e.error),
    headers: e.headers,
    status: e.status,
    statusText: e.statusText,
    url: e.url ?? undefined,
  });
}
