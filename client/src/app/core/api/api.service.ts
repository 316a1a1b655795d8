import { HttpClient, HttpErrorResponse, HttpHeaders } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { Observable, catchError, map, throwError } from 'rxjs';
import { APP_SETTINGS } from '../settings';
import type { ApiErrorBody, ApiFailure, ApiReply } from './api-types';

/** Posts backend actions to `<apiUrl>/<action>`; no retry, cache or queue of its own. */
@Injectable({ providedIn: 'root' })
export class ApiService {
  private readonly http = inject(HttpClient);
  private readonly settings = inject(APP_SETTINGS);

  /** POSTs `body` as JSON; nothing is sent until the result is subscribed to. */
  post<T = unknown>(action: string, body: object = {}): Observable<ApiReply<T>> {
    const headers = new HttpHeaders({ 'Content-Type': 'application/json' });
    return this.send<T>(action, JSON.stringify(body), headers);
  }

  /** POSTs a multipart form; the form encoder sets the content type and boundary. */
  postForm<T = unknown>(action: string, form: FormData): Observable<ApiReply<T>> {
    return this.send<T>(action, form, new HttpHeaders());
  }

  private send<T>(action: string, body: string | FormData, headers: HttpHeaders): Observable<ApiReply<T>> {
    // Read as text so that a 2xx reply that is not JSON still fails with its real status.
    return this.http
      .post(`${this.settings.apiUrl}/${action}`, body, { headers, responseType: 'text', observe: 'response' })
      .pipe(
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
