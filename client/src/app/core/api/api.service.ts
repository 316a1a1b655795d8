import { HttpClient, HttpErrorResponse, type HttpEvent, HttpEventType, HttpHeaders, type HttpResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { Observable, catchError, filter, map, throwError } from 'rxjs';
import { APP_SETTINGS } from '../settings';
import type { ActionBodyArgs, ActionName, ActionReply } from './api-actions';
import type { ApiErrorBody, ApiFailure, ApiReply } from './api-types';
import { jsonHead } from './json-head';

/** Where the long list of a reply lies, for `postInParts`: its depth in the reply, and how many of the reply's first characters a head is made of. */
export interface ListHead {
  depth: number;
  chars: number;
}

/** What `postInParts` hands on: heads of the reply while the rest is on its way, then the whole reply. */
export interface ReplyPart<T> {
  /** A head holds the reply's text up to the last whole element of its list, the list closed there. */
  reply: ApiReply<T>;
  whole: boolean;
}

/**
 * Posts backend actions to `<apiUrl>/<action>`; no retry, cache or queue of its own. Only
 * actions of the `ApiActions` map can be posted, each with its own body and reply types.
 */
@Injectable({ providedIn: 'root' })
export class ApiService {
  private readonly http = inject(HttpClient);
  private readonly settings = inject(APP_SETTINGS);

  /** POSTs `body` (default `{}`) as JSON; nothing is sent until the result is subscribed to. */
  post<A extends ActionName>(action: A, ...[body]: ActionBodyArgs<A>): Observable<ApiReply<ActionReply<A>>> {
    const headers = new HttpHeaders({ 'Content-Type': 'application/json' });
    return this.send<ActionReply<A>>(action, JSON.stringify(body ?? {}), headers);
  }

  /** POSTs a multipart form in place of the action's JSON body; the form encoder sets the content type and boundary. */
  postForm<A extends ActionName>(action: A, form: FormData): Observable<ApiReply<ActionReply<A>>> {
    return this.send<ActionReply<A>>(action, form, new HttpHeaders());
  }

  /**
   * `post` for a reply that holds one long list: while it comes in, a head at each report of its
   * progress that holds more of the list than the head before, until one is made of its first
   * `head.chars` characters; then the whole reply. A reply announced no longer than that gives
   * no head, nor does one whole when its progress is first told, nor a head that does not parse;
   * the whole reply, and any failure, are `post`'s.
   */
  postInParts<A extends ActionName>(action: A, head: ListHead, ...[body]: ActionBodyArgs<A>): Observable<ReplyPart<ActionReply<A>>> {
    const headers = new HttpHeaders({ 'Content-Type': 'application/json' });
    const options = { headers, responseType: 'text', observe: 'events', reportProgress: true } as const;
    // The browser tells progress at most every 50 ms: each report may bring a head, the first one soon.
    let heads = true;
    let lastHead = 0;
    return this.http.post(`${this.settings.apiUrl}/${action}`, JSON.stringify(body ?? {}), options).pipe(
      catchError((e: unknown) => throwError(() => toFailure(e))),
      map((event: HttpEvent<string>): ReplyPart<ActionReply<A>> | null => {
        if (event.type === HttpEventType.Response) return { reply: replyOf<ActionReply<A>>(event), whole: true };
        if (event.type !== HttpEventType.DownloadProgress || !heads) return null;
        if (event.total !== undefined && (event.total <= head.chars || event.loaded >= event.total)) return null;
        const text = event.partialText ?? '';
        if (text.length >= head.chars) heads = false;
        const made = jsonHead(text, head.depth, head.chars);
        if (made === null || made.length <= lastHead) return null;
        lastHead = made.length;
        const parsed = parseJson(made);
        return isObject(parsed) ? { reply: parsed as ApiReply<ActionReply<A>>, whole: false } : null;
      }),
      filter((part) => part !== null),
    );
  }

  private send<T>(action: string, body: string | FormData, headers: HttpHeaders): Observable<ApiReply<T>> {
    // Read as text so that a 2xx reply that is not JSON still fails with its real status.
    return this.http.post(`${this.settings.apiUrl}/${action}`, body, { headers, responseType: 'text', observe: 'response' }).pipe(
      catchError((e: unknown) => throwError(() => toFailure(e))),
      map((response) => replyOf<T>(response)),
    );
  }
}

// The reply's JSON body; a body that is not a JSON object fails with the reply's status.
function replyOf<T>(response: HttpResponse<string>): ApiReply<T> {
  const parsed = parseJson(response.body ?? '');
  if (!isObject(parsed)) throw { status: response.status, error: null } satisfies ApiFailure;
  return parsed as ApiReply<T>;
}

function isObject(value: unknown): value is object {
  return value !== undefined && value !== null && typeof value === 'object';
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function toFailure(e: unknown): ApiFailure {
  if (!(e instanceof HttpErrorResponse)) return { status: 0, error: null };
  if (e.status === 0) return { status: 0, error: null };
  const raw = typeof e.error === 'string' ? e.error : '';
  if (raw === '') return { status: e.status, error: null };
  const parsed = parseJson(raw);
  if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) {
    return { status: e.status, error: parsed as ApiErrorBody };
  }
  return { status: e.status, error: raw };
}
