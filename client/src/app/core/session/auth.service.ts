import { Injectable, computed, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { Observable, tap } from 'rxjs';
import type { ActionBody } from '../api/api-actions';
import { ApiService } from '../api/api.service';
import type { ApiReply } from '../api/api-types';
import { readStored, removeStored, writeStored } from '../storage';
import type { User } from './user';

const TOKEN_KEY = 'vl_token';
const USER_KEY = 'vl_user';

function storedUser(): User | null {
  const text = readStored(USER_KEY);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    // Anything but a record (an array, a number, null) cannot be the user.
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as User) : null;
  } catch {
    return null;
  }
}

/** The session: the bearer token and the user record, kept in browser storage. */
@Injectable({ providedIn: 'root' })
export class AuthService {
  private readonly api = inject(ApiService);
  private readonly router = inject(Router);

  private readonly _token = signal<string | null>(readStored(TOKEN_KEY));
  readonly tokenSignal = this._token.asReadonly();
  private readonly _user = signal<User | null>(storedUser());
  readonly user = this._user.asReadonly();
  readonly isLoggedIn = computed(() => {
    const token = this.tokenSignal();
    return typeof token === 'string' && token !== '';
  });

  /** The current bearer token, or null. */
  token(): string | null {
    return this.tokenSignal();
  }

  /** Signs in; the session is stored before the caller sees the reply. */
  login(email: string, password: string, captchaToken: string): Observable<ApiReply<{ token: string; user: User }>> {
    const body: ActionBody<'auth_login'> = { email, password };
    if (captchaToken) body.turnstile_token = captchaToken;
    return this.api.post('auth_login', body).pipe(tap((reply) => this.setSession(reply.data.token, reply.data.user)));
  }

  /** Reloads the user record; failures are ignored and the token never changes. */
  refreshMe(): void {
    const token = this.token();
    if (!token) return;
    this.api.post('auth_me').subscribe({
      next: (reply) => {
        // An answer for a session that has since ended or been replaced is stale.
        if (this.token() !== token) return;
        writeStored(USER_KEY, JSON.stringify(reply.data));
        this._user.set(reply.data);
      },
      error: () => undefined,
    });
  }

  /** Signs out without waiting for the backend, then opens the sign-in page. */
  logout(): void {
    if (this.token()) this.api.post('auth_logout').subscribe({ error: () => undefined });
    this.clearSession();
    void this.router.navigateByUrl('/login');
  }

  /** Forgets the session locally: no backend call, no navigation. */
  clearSession(): void {
    removeStored(TOKEN_KEY);
    removeStored(USER_KEY);
    this._token.set(null);
    this._user.set(null);
  }

  /** Stores a new session. */
  setSession(token: string, user: User): void {
    writeStored(TOKEN_KEY, token);
    writeStored(USER_KEY, JSON.stringify(user));
    this._token.set(token);
    this._user.set(user);
  }
}
