import { HttpEventType, provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import type { Observable } from 'rxjs';
import type { User } from '../session/user';
import { APP_SETTINGS } from '../settings';
import { ApiService, type ReplyPart } from './api.service';
import type { ApiFailure, ApiReply } from './api-types';

describe('ApiService', () => {
  let api: ApiService;
  let http: HttpTestingController;

  beforeEach(() => {
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        { provide: APP_SETTINGS, useValue: { apiUrl: 'http://api.test/api', reverb: { key: '' } } },
      ],
    });
    api = TestBed.inject(ApiService);
    http = TestBed.inject(HttpTestingController);
  });

  afterEach(() => http.verify());

  function failureOf(flush: (req: ReturnType<HttpTestingController['expectOne']>) => void): ApiFailure {
    let got: ApiFailure | undefined;
    api.post('auth_login', { email: 'ada@example.com', password: 'secret123' }).subscribe({ error: (f: ApiFailure) => (got = f) });
    flush(http.expectOne('http://api.test/api/auth_login'));
    if (!got) throw new Error('the call did not fail');
    return got;
  }

  it('posts "{}" as JSON to <apiUrl>/<action> when called without a body, and only when subscribed', () => {
    const call = api.post('auth_me');
    http.expectNone('http://api.test/api/auth_me');
    let reply: unknown;
    call.subscribe((r) => (reply = r));
    const req = http.expectOne('http://api.test/api/auth_me');
    expect(req.request.method).toBe('POST');
    expect(req.request.body).toBe('{}');
    expect(req.request.headers.get('Content-Type')).toBe('application/json');
    req.flush('{"data":{"id":1},"message":"Hi."}');
    expect(reply).toEqual({ data: { id: 1 }, message: 'Hi.' });
  });

  it('sends the body fields as given', () => {
    api.post('auth_login', { email: 'ada@example.com', password: 'secret123', turnstile_token: 't' }).subscribe();
    const req = http.expectOne('http://api.test/api/auth_login');
    expect(req.request.body).toBe('{"email":"ada@example.com","password":"secret123","turnstile_token":"t"}');
    req.flush('{"data":null}');
  });

  const failures: { name: string; flush: (req: ReturnType<HttpTestingController['expectOne']>) => void; want: ApiFailure }[] = [
    {
      name: 'a JSON error body is parsed',
      flush: (r) => r.flush('{"message":"Invalid credentials.","code":"bad"}', { status: 422, statusText: 'Unprocessable' }),
      want: { status: 422, error: { message: 'Invalid credentials.', code: 'bad' } },
    },
    {
      name: 'a non-JSON error body stays text',
      flush: (r) => r.flush('<h1>Bad gateway</h1>', { status: 502, statusText: 'Bad Gateway' }),
      want: { status: 502, error: '<h1>Bad gateway</h1>' },
    },
    {
      name: 'an empty error body is nothing',
      flush: (r) => r.flush('', { status: 500, statusText: 'Error' }),
      want: { status: 500, error: null },
    },
    {
      name: 'a 2xx reply that is not JSON fails with its status',
      flush: (r) => r.flush('<html>', { status: 200, statusText: 'OK' }),
      want: { status: 200, error: null },
    },
    {
      name: 'no reply at all is status 0',
      flush: (r) => r.error(new ProgressEvent('error'), { status: 0 }),
      want: { status: 0, error: null },
    },
  ];
  for (const c of failures) {
    it(c.name, () => expect(failureOf(c.flush)).toEqual(c.want));
  }

  it('takes only the actions of the map, each with its own body and reply', () => {
    // The build of this file fails when a line marked as an error compiles.
    // @ts-expect-error: not an action of the map
    api.post('auth_whoami');
    // @ts-expect-error: a required body left out
    api.post('auth_login');
    // @ts-expect-error: a field of the wrong type
    api.post('auth_login', { email: 'ada@example.com', password: 1 });
    // @ts-expect-error: a field the action does not take
    api.post('auth_me', { id: 1 });
    const reply: Observable<ApiReply<User>> = api.post('auth_me');
    // @ts-expect-error: a reply read as another shape
    const wrong: Observable<ApiReply<string>> = api.post('auth_me');
    expect([reply, wrong].length).toBe(2);
    http.expectNone(() => true);
  });

  it('postForm sends the form itself, leaving the content type to the encoder', () => {
    const form = new FormData();
    form.append('payload', '{}');
    api.postForm('auth_login', form).subscribe();
    const req = http.expectOne('http://api.test/api/auth_login');
    expect(req.request.body).toBe(form);
    expect(req.request.headers.has('Content-Type')).toBe(false);
    req.flush('{"data":{}}');
  });

  describe('postInParts', () => {
    const URL = 'http://api.test/api/auth_me';
    // Elements end at 25, 34 and 43.
    const WHOLE = '{"data":{"list":[{"id":1},{"id":2},{"id":3}]}}';
    interface Progress {
      length: number;
      total?: number;
    }
    // Posts, tells the reply's progress, then gives it whole; what was handed on.
    function parts(progress: Progress[], chars = 30): ReplyPart<unknown>[] {
      const got: ReplyPart<unknown>[] = [];
      api.postInParts('auth_me', { depth: 3, chars }).subscribe((part) => got.push(part));
      const req = http.expectOne(URL);
      expect(req.request.reportProgress).toBe(true);
      for (const { length, total } of progress) {
        req.event({ type: HttpEventType.DownloadProgress, loaded: length, total, partialText: WHOLE.slice(0, length) });
      }
      req.flush(WHOLE);
      return got;
    }
    const head = (...ids: number[]) => ({ reply: { data: { list: ids.map((id) => ({ id })) } }, whole: false });
    const whole = { reply: JSON.parse(WHOLE) as ApiReply<unknown>, whole: true };

    const cases: { name: string; progress: Progress[]; chars?: number; want: ReplyPart<unknown>[] }[] = [
      {
        name: 'a head at each report that holds more of the list, then the whole reply',
        progress: [{ length: 12 }, { length: 26 }, { length: 27 }, { length: 35 }],
        chars: 40,
        want: [head(1), head(1, 2), whole],
      },
      {
        name: 'no more heads once one is made of its characters',
        progress: [{ length: 26 }, { length: 44 }],
        chars: 26,
        want: [head(1), whole],
      },
      { name: 'a head of its characters only', progress: [{ length: 44, total: 47 }], chars: 35, want: [head(1, 2), whole] },
      { name: 'no head of a reply whole when its progress is first told', progress: [{ length: 47, total: 47 }], chars: 20, want: [whole] },
      { name: 'no head of a reply announced no longer than a head', progress: [{ length: 35, total: 47 }], chars: 47, want: [whole] },
      { name: 'no head without a whole element', progress: [{ length: 30 }], chars: 20, want: [whole] },
    ];
    for (const c of cases) {
      it(c.name, () => expect(parts(c.progress, c.chars)).toEqual(c.want));
    }

    it('fails as post does when the reply fails after a head', () => {
      let failure: ApiFailure | undefined;
      const got: ReplyPart<unknown>[] = [];
      api.postInParts('auth_me', { depth: 3, chars: 30 }).subscribe({ next: (p) => got.push(p), error: (f: ApiFailure) => (failure = f) });
      const req = http.expectOne(URL);
      req.event({ type: HttpEventType.DownloadProgress, loaded: 30, partialText: WHOLE.slice(0, 30) });
      req.error(new ProgressEvent('error'), { status: 0 });
      expect(got).toEqual([head(1)]);
      expect(failure).toEqual({ status: 0, error: null });
    });
  });
});
