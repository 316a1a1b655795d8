import { provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { APP_SETTINGS } from '../settings';
import { authInterceptor } from './auth.interceptor';
import { AuthService } from './auth.service';

const API = 'http://api.test/api';
const ADA = { id: 1, name: 'Ada Lovelace', email: 'ada@example.com', is_super_admin: false };

function setUp(): { auth: AuthService; http: HttpTestingController; router: Router } {
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(withInterceptors([authInterceptor])),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: APP_SETTINGS, useValue: { apiUrl: API, reverb: { key: '' } } },
    ],
  });
  const router = TestBed.inject(Router);
  vi.spyOn(router, 'navigateByUrl').mockResolvedValue(true);
  return { auth: TestBed.inject(AuthService), http: TestBed.inject(HttpTestingController), router };
}

describe('AuthService', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  describe('start from storage', () => {
    const cases: { name: string; token: string | null; user: string | null; loggedIn: boolean; wantUser: unknown }[] = [
      { name: 'nothing stored', token: null, user: null, loggedIn: false, wantUser: null },
      { name: 'token and user', token: 'tok', user: JSON.stringify(ADA), loggedIn: true, wantUser: ADA },
      { name: 'user text that does not parse', token: 'tok', user: '{nope', loggedIn: true, wantUser: null },
      { name: 'empty user text', token: 'tok', user: '', loggedIn: true, wantUser: null },
      { name: 'user that is not a record', token: 'tok', user: '[1,2]', loggedIn: true, wantUser: null },
      { name: 'empty token', token: '', user: JSON.stringify(ADA), loggedIn: false, wantUser: ADA },
    ];
    for (const c of cases) {
      it(c.name, () => {
        if (c.token !== null) localStorage.setItem('vl_token', c.token);
        if (c.user !== null) localStorage.setItem('vl_user', c.user);
        const { auth } = setUp();
        expect(auth.isLoggedIn()).toBe(c.loggedIn);
        expect(auth.user()).toEqual(c.wantUser);
      });
    }

    it('storage that throws gives a signed-out start, and sign-in still works in memory', () => {
      vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
        throw new Error('denied');
      });
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new Error('denied');
      });
      const { auth } = setUp();
      expect(auth.token()).toBeNull();
      auth.setSession('tok', ADA);
      expect(auth.token()).toBe('tok');
      expect(auth.user()).toEqual(ADA);
    });
  });

  describe('login', () => {
    it('stores the session before the caller sees the reply', () => {
      const { auth, http } = setUp();
      let seenToken: string | null = null;
      auth.login('ada@example.com', 'secret123', '').subscribe(() => (seenToken = auth.token()));
      const req = http.expectOne(`${API}/auth_login`);
      expect(JSON.parse(req.request.body)).toEqual({ email: 'ada@example.com', password: 'secret123' });
      req.flush(JSON.stringify({ data: { token: 'tok-1', user: ADA } }));
      expect(seenToken).toBe('tok-1');
      expect(localStorage.getItem('vl_token')).toBe('tok-1');
      expect(JSON.parse(localStorage.getItem('vl_user') ?? 'null')).toEqual(ADA);
    });

    it('sends turnstile_token only when there is a captcha token', () => {
      const { auth, http } = setUp();
      auth.login('ada@example.com', 'pw', 'cap-1').subscribe();
      const req = http.expectOne(`${API}/auth_login`);
      expect(JSON.parse(req.request.body)).toEqual({ email: 'ada@example.com', password: 'pw', turnstile_token: 'cap-1' });
      req.flush('{"data":{"token":"t","user":{}}}');
    });

    it('a failure changes nothing and is handed on', () => {
      const { auth, http, router } = setUp();
      let status = -1;
      auth.login('ada@example.com', 'bad', '').subscribe({ error: (f) => (status = f.status) });
      http.expectOne(`${API}/auth_login`).flush('{"message":"Invalid credentials."}', { status: 401, statusText: 'Unauthorized' });
      expect(status).toBe(401);
      expect(auth.isLoggedIn()).toBe(false);
      expect(router.navigateByUrl).not.toHaveBeenCalled();
    });
  });

  describe('refreshMe', () => {
    it('sends nothing without a token', () => {
      const { auth, http } = setUp();
      auth.refreshMe();
      http.expectNone(`${API}/auth_me`);
    });

    it('stores the new user record and keeps the token', () => {
      localStorage.setItem('vl_token', 'tok');
      const { auth, http } = setUp();
      auth.refreshMe();
      http.expectOne(`${API}/auth_me`).flush(JSON.stringify({ data: { ...ADA, is_super_admin: true } }));
      expect(auth.user()?.is_super_admin).toBe(true);
      expect(JSON.parse(localStorage.getItem('vl_user') ?? 'null').is_super_admin).toBe(true);
      expect(auth.token()).toBe('tok');
    });

    it('a late answer for an older session never overwrites the newer one', () => {
      localStorage.setItem('vl_token', 'old');
      const { auth, http } = setUp();
      auth.refreshMe();
      const req = http.expectOne(`${API}/auth_me`);
      const grace = { id: 2, name: 'Grace', email: 'grace@example.com', is_super_admin: false };
      auth.setSession('new', grace);
      req.flush(JSON.stringify({ data: ADA }));
      expect(auth.user()).toEqual(grace);
      expect(JSON.parse(localStorage.getItem('vl_user') ?? 'null')).toEqual(grace);
    });

    it('ignores a failure other than 401', () => {
      localStorage.setItem('vl_token', 'tok');
      localStorage.setItem('vl_user', JSON.stringify(ADA));
      const { auth, http } = setUp();
      auth.refreshMe();
      http.expectOne(`${API}/auth_me`).flush('', { status: 500, statusText: 'Error' });
      expect(auth.user()).toEqual(ADA);
      expect(auth.isLoggedIn()).toBe(true);
    });
  });

  describe('logout', () => {
    it('without a token sends nothing, clears storage and opens /login', () => {
      localStorage.setItem('vl_user', JSON.stringify(ADA));
      const { auth, http, router } = setUp();
      auth.logout();
      http.expectNone(`${API}/auth_logout`);
      expect(localStorage.getItem('vl_user')).toBeNull();
      expect(router.navigateByUrl).toHaveBeenCalledWith('/login');
    });

    it('sends auth_logout with the token, clears at once, and a 401 for it then opens /login?expired=1', () => {
      localStorage.setItem('vl_token', 'tok');
      const { auth, http, router } = setUp();
      auth.logout();
      const req = http.expectOne(`${API}/auth_logout`);
      expect(req.request.headers.get('Authorization')).toBe('Bearer tok');
      expect(auth.token()).toBeNull();
      expect(router.navigateByUrl).toHaveBeenLastCalledWith('/login');
      req.flush('{"message":"Unauthenticated."}', { status: 401, statusText: 'Unauthorized' });
      expect(router.navigateByUrl).toHaveBeenLastCalledWith('/login?expired=1');
    });

    it('a 401 of an old sign-out arriving after a new sign-in leaves the new session alone', () => {
      localStorage.setItem('vl_token', 'old');
      const { auth, http, router } = setUp();
      auth.logout();
      const req = http.expectOne(`${API}/auth_logout`);
      auth.setSession('new', ADA);
      req.flush('{}', { status: 401, statusText: 'Unauthorized' });
      expect(auth.token()).toBe('new');
      expect(localStorage.getItem('vl_token')).toBe('new');
      expect(router.navigateByUrl).not.toHaveBeenCalledWith('/login?expired=1');
    });
  });
});
