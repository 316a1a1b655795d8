import { HttpClient, provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, type TestRequest, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { APP_SETTINGS } from '../settings';
import { ApiService } from './api.service';
import type { ApiFailure } from './api-types';
import { textAsBytesInterceptor } from './text-as-bytes.interceptor';

const URL = 'http://api.test/api/auth_me';
// The test page's own ArrayBuffer, as the browser's request gives it (the encoder's is another realm's).
function bytes(text: string): ArrayBuffer {
  const encoded = new TextEncoder().encode(text);
  const buffer = new ArrayBuffer(encoded.length);
  new Uint8Array(buffer).set(encoded);
  return buffer;
}

describe('textAsBytesInterceptor', () => {
  let api: ApiService;
  let http: HttpTestingController;

  beforeEach(() => {
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(withInterceptors([textAsBytesInterceptor])),
        provideHttpClientTesting(),
        { provide: APP_SETTINGS, useValue: { apiUrl: 'http://api.test/api', reverb: { key: '' } } },
      ],
    });
    api = TestBed.inject(ApiService);
    http = TestBed.inject(HttpTestingController);
  });

  afterEach(() => http.verify());

  // What the API service makes of the reply, fetched as bytes.
  function outcome(flush: (req: TestRequest) => void): { reply?: unknown; failure?: ApiFailure } {
    const got: { reply?: unknown; failure?: ApiFailure } = {};
    api.post('auth_me').subscribe({ next: (reply) => (got.reply = reply), error: (failure: ApiFailure) => (got.failure = failure) });
    const req = http.expectOne(URL);
    expect(req.request.responseType).toBe('arraybuffer');
    flush(req);
    return got;
  }

  const cases: { name: string; flush: (req: TestRequest) => void; want: { reply?: unknown; failure?: ApiFailure } }[] = [
    {
      name: 'a reply with characters of two, three and four bytes',
      flush: (r) => r.flush(bytes('{"data":{"name":"Zoë – 東京 🚀"}}')),
      want: { reply: { data: { name: 'Zoë – 東京 🚀' } } },
    },
    {
      name: 'a JSON error body',
      flush: (r) => r.flush(bytes('{"message":"Invalid credentials.","code":"bad"}'), { status: 422, statusText: 'Unprocessable' }),
      want: { failure: { status: 422, error: { message: 'Invalid credentials.', code: 'bad' } } },
    },
    {
      name: 'an error body that is not JSON',
      flush: (r) => r.flush(bytes('<h1>Bad gateway</h1>'), { status: 502, statusText: 'Bad Gateway' }),
      want: { failure: { status: 502, error: '<h1>Bad gateway</h1>' } },
    },
    {
      name: 'a 2xx reply that is not JSON',
      flush: (r) => r.flush(bytes('<html>'), { status: 200, statusText: 'OK' }),
      want: { failure: { status: 200, error: null } },
    },
    {
      name: 'no reply at all',
      flush: (r) => r.error(new ProgressEvent('error'), { status: 0 }),
      want: { failure: { status: 0, error: null } },
    },
  ];
  for (const c of cases) {
    it(`hands on the text: ${c.name}`, () => expect(outcome(c.flush)).toEqual(c.want));
  }

  it('leaves a request that follows its progress as text, which its heads are made of', () => {
    let got: unknown;
    api.postInParts('auth_me', { depth: 1, chars: 100 }).subscribe((part) => (got = part));
    const req = http.expectOne(URL);
    expect(req.request.responseType).toBe('text');
    req.flush('{"data":[1]}');
    expect(got).toEqual({ reply: { data: [1] }, whole: true });
  });

  it('leaves a request that does not ask for text as it is', () => {
    let got: unknown;
    TestBed.inject(HttpClient)
      .get(URL)
      .subscribe((body) => (got = body));
    const req = http.expectOne(URL);
    expect(req.request.responseType).toBe('json');
    req.flush({ data: 1 });
    expect(got).toEqual({ data: 1 });
  });
});
