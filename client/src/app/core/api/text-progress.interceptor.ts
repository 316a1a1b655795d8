import { HttpErrorResponse, type HttpEvent, HttpEventType, type HttpInterceptorFn, HttpResponse } from '@angular/common/http';
import { XhrFactory } from '@angular/common';
import { inject } from '@angular/core';
import { Observable } from 'rxjs';

/**
 * Runs a request that asks for text and follows its download (`ApiService.postInParts`) on an
 * XMLHttpRequest of its own. The framework's backend reads the whole text so far at every
 * progress event, and the browser makes that string anew each time more has come: 0.5 s of the
 * page's thread over a 6.3 MB reply that takes 3 s to arrive, growing with the square of its
 * length over a slower link. Here an event's `partialText` is read only when asked for, which
 * the head of a reply does a few times. Other requests go on as they are.
 */
export const textProgressInterceptor: HttpInterceptorFn = (req, next) => {
  if (req.responseType !== 'text' || !req.reportProgress || typeof req.body !== 'string') return next(req);
  const factory = inject(XhrFactory);
  const url = req.urlWithParams;
  const body = req.body;
  return new Observable<HttpEvent<string>>((subscriber) => {
    const xhr = factory.build();
    xhr.open(req.method, url);
    for (const name of req.headers.keys()) xhr.setRequestHeader(name, req.headers.getAll(name)!.join(','));
    xhr.withCredentials = req.withCredentials;
    xhr.responseType = 'text';
    xhr.addEventListener('progress', (e) =>
      subscriber.next({
        type: HttpEventType.DownloadProgress,
        loaded: e.loaded,
        total: e.lengthComputable ? e.total : undefined,
        get partialText() {
          return xhr.responseText;
        },
      }),
    );
    xhr.addEventListener('load', () => {
      // The status and the text are what the caller reads of a reply, as of a failure.
      const { status, responseText } = xhr;
      if (status < 200 || status > 299) {
        subscriber.error(new HttpErrorResponse({ status, url, error: responseText }));
      } else {
        subscriber.next(new HttpResponse({ status, url, body: responseText }));
        subscriber.complete();
      }
    });
    // No reply at all: the status 0 the framework's backend gives too.
    for (const type of ['error', 'abort', 'timeout']) {
      xhr.addEventListener(type, (e) => subscriber.error(new HttpErrorResponse({ error: e, status: 0, url })));
    }
    xhr.send(body);
    // Once the subscriber is closed, the listeners' calls go nowhere.
    return () => xhr.readyState !== xhr.DONE && xhr.abort();
  });
};
