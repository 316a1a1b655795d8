import { HttpClient, HttpErrorResponse, HttpHeaders } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { Observable, catchError, map, throwError } from 'rxjs';
import { APP_SETTINGS } from '../settings';
import type { ActionBodyArgs, ActionName, ActionReply } from './api-actions';
import type { ApiErrorBody, ApiFailure, ApiReply } from './api-types';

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

  private send<T>(action: string, body: string | FormData, headers: HttpHeaders): Observable<ApiReply<T>> {
    // Read as text so that a 2xx reply that is not JSON still fails with its real status.
    return this.http.post(`${this.settings.apiUrl}/${action}`, body, { headers, responseType: 'text', observe: 'response' }).pipe(
      catchError((e: unknown) => throwError(() => toFailure(e))),
      map((response) => {
        const parsed = parseJson(response.body ?? '');
        if (parsed === undefined || parsed === null || typeof parsed !== 'object') {
          throw { status: response.status, error: null } satisfies ApiFailure;
        }
        return parsed as ApiReply<T>;
      }),
    );
  }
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
