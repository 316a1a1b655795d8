import { HttpClient, provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { BroadcastSocketId } from '../realtime/broadcast-socket-id';
import { APP_SETTINGS } from '../settings';
import { authInterceptor } from './auth.interceptor';
import { AuthService } from './auth.service';

const ADA = { id: 1, name: 'Ada', email: 'ada@example.com', is_super_admin: false };

describe('authInterceptor', () => {
  let socketId: string | null;
  let http: HttpClient;
  let backend: HttpTestingController;
  let auth: AuthService;
  let router: Router;

  beforeEach(() => {
    localStorage.clear();
    socketId = null;
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(withInterceptors([authInterceptor])),
        provideHttpClientTesting(),
        provideRouter([]),
        { provide: APP_SETTINGS, useValue: { apiUrl: 'http://api.test/api', reverb: { key: '' } } },
        { provide: BroadcastSocketId, useValue: { current: () => socketId } },
      ],
    });
    http = TestBed.inject(HttpClient);
    backend = TestBed.inject(HttpTestingController);
    auth = TestBed.inject(AuthService);
    router = TestBed.inject(Router);
    vi.spyOn(router, 'navigateByUrl').mockResolvedValue(true);
  });

  afterEach(() => vi.restoreAllMocks());

  function issue(): { status: () => number } {
    let status = -1;
    http.post('http://api.test/api/x', '{}', { headers: { Accept: 'text/html', Authorization: 'Basic abc' } }).subscribe({
      error: (e) => (status = e.status),
    });
    return { status: () => status };
  }

  const headerCases: { name: string; token: string | null; socket: string | null; want: Record<string, string | null> }[] = [
    {
      name: 'signed out, no socket',
      token: null,
      socket: null,
      want: { Accept: 'application/json', Authorization: 'Basic abc', 'X-Socket-ID': null },
    },
    {
      name: 'signed in, no socket',
      token: 'tok',
      socket: null,
      want: { Accept: 'application/json', Authorization: 'Bearer tok', 'X-Socket-ID': null },
    },
    {
      name: 'signed in with a socket',
      token: 'tok',
      socket: '123.456',
      want: { Accept: 'application/json', Authorization: 'Bearer tok', 'X-Socket-ID': '123.456' },
    },
  ];
  for (const c of headerCases) {
    it(`sets the headers: ${c.name}`, () => {
      if (c.token) auth.setSession(c.token, ADA);
      socketId = c.socket;
      issue();
      const req = backend.expectOne('http://api.test/api/x');
      for (const [name, value] of Object.entries(c.want)) expect(req.request.headers.get(name)).toBe(value);
      req.flush('{}');
    });
  }

  it('a 401 to a call with a token ends the session, opens /login?expired=1 and still hands on the failure', () => {
    auth.setSession('tok', ADA);
    const call = issue();
    backend.expectOne('http://api.test/api/x').flush('{}', { status: 401, statusText: 'Unauthorized' });
    expect(auth.token()).toBeNull();
    expect(auth.user()).toBeNull();
    expect(localStorage.getItem('vl_token')).toBeNull();
    expect(localStorage.getItem('vl_user')).toBeNull();
    expect(router.navigateByUrl).toHaveBeenCalledWith('/login?expired=1');
    expect(call.status()).toBe(401);
  });

  it('a 401 to a call without a token changes nothing', () => {
    const call = issue();
    backend.expectOne('http://api.test/api/x').flush('{}', { status: 401, statusText: 'Unauthorized' });
    expect(router.navigateByUrl).not.toHaveBeenCalled();
    expect(call.status()).toBe(401);
  });

  it('a 403 never ends the session', () => {
    auth.setSession('tok', ADA);
    issue();
    backend.expectOne('http://api.test/api/x').flush('{}', { status: 403, statusText: 'Forbidden' });
    expect(auth.token()).toBe('tok');
    expect(router.navigateByUrl).not.toHaveBeenCalled();
  });

  it('a late 401 for a replaced token leaves the newer session alone', () => {
    auth.setSession('old', ADA);
    issue();
    auth.setSession('new', ADA);
    backend.expectOne('http://api.test/api/x').flush('{}', { status: 401, statusText: 'Unauthorized' });
    expect(auth.token()).toBe('new');
    expect(router.navigateByUrl).not.toHaveBeenCalled();
  });

  it('several calls failing with 401 together end the session once, all landing on /login?expired=1', () => {
    auth.setSession('tok', ADA);
    issue();
    issue();
    for (const req of backend.match('http://api.test/api/x')) req.flush('{}', { status: 401, statusText: 'Unauthorized' });
    expect(auth.token()).toBeNull();
    expect(router.navigateByUrl).toHaveBeenCalledTimes(2);
    expect(router.navigateByUrl).toHaveBeenCalledWith('/login?expired=1');
  });
});
