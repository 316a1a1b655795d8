import { HttpErrorResponse, HttpInterceptorFn } from '@angular/common/http';
import { inject } from '@angular/core';
import { Router } from '@angular/router';
import { catchError, throwError } from 'rxjs';
import { BroadcastSocketId } from '../realtime/broadcast-socket-id';
import { AuthService } from './auth.service';

/** Adds `Accept`, the bearer token and the socket id; a 401 to a call with a token ends that session. */
export const authInterceptor: HttpInterceptorFn = (req, next) => {
  const auth = inject(AuthService);
  const router = inject(Router);
  const token = auth.token();
  const socketId = inject(BroadcastSocketId).current();

  let headers = req.headers.set('Accept', 'application/json');
  if (token) headers = headers.set('Authorization', `Bearer ${token}`);
  if (socketId) headers = headers.set('X-Socket-ID', socketId);

  return next(req.clone({ headers })).pipe(
    catchError((e: unknown) => {
      if (e instanceof HttpErrorResponse && e.status === 401 && token) {
        const now = auth.token();
        // A late 401 for a token that has been replaced must not end the newer session.
        if (now === token || now === null) {
          auth.clearSession();
          void router.navigateByUrl('/login?expired=1');
        }
      }
      return throwError(() => e);
    }),
  );
};
