import { provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { By } from '@angular/platform-browser';
import { ActivatedRoute, Router, convertToParamMap, provideRouter } from '@angular/router';
import { authInterceptor } from '../../core/session/auth.interceptor';
import { APP_SETTINGS } from '../../core/settings';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import { LoginComponent } from './login';

const API = 'http://api.test/api';

function open(query: Record<string, string> = {}) {
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(withInterceptors([authInterceptor])),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: ActivatedRoute, useValue: { snapshot: { queryParamMap: convertToParamMap(query) } } },
      {
        provide: APP_SETTINGS,
        useValue: { apiUrl: API, siteUrl: 'http://site.test', captchaScriptUrl: 'http://captcha.test/x.js', reverb: { key: '' } },
      },
    ],
  });
  const router = TestBed.inject(Router);
  vi.spyOn(router, 'navigateByUrl').mockResolvedValue(true);
  const fixture = TestBed.createComponent(LoginComponent);
  fixture.detectChanges();
  const el: HTMLElement = fixture.nativeElement;
  const http = TestBed.inject(HttpTestingController);
  const type = (selector: string, value: string) => {
    const input = el.querySelector<HTMLInputElement>(selector)!;
    input.value = value;
    input.dispatchEvent(new Event('input'));
  };
  const submit = () => {
    el.querySelector('form')!.dispatchEvent(new Event('submit'));
    fixture.detectChanges();
  };
  const text = () => el.textContent?.replace(/\s+/g, ' ') ?? '';
  return { fixture, el, http, router, type, submit, text };
}

describe('LoginComponent', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  const notices: { name: string; query: Record<string, string>; shown: boolean }[] = [
    { name: 'expired=1', query: { expired: '1' }, shown: true },
    { name: 'expired empty', query: { expired: '' }, shown: false },
    { name: 'no expired', query: {}, shown: false },
  ];
  for (const c of notices) {
    it(`session-ended notice: ${c.name}`, () => {
      expect(open(c.query).text().includes('Your session ended. Please sign in again.')).toBe(c.shown);
    });
  }

  it('fills the e-mail from the query and leaves the password empty', () => {
    const { el } = open({ email: 'ada@example.com' });
    expect(el.querySelector<HTMLInputElement>('input[type=email]')!.value).toBe('ada@example.com');
    expect(el.querySelector<HTMLInputElement>('input[type=password]')!.value).toBe('');
  });

  it('an empty submit sends nothing and shows both field messages', () => {
    const { el, http, submit, text } = open();
    submit();
    http.expectNone(`${API}/auth_login`);
    expect(text()).toContain('Enter a valid email address.');
    expect(text()).toContain('Enter your password.');
    expect(el.querySelector('input[type=email]')!.getAttribute('aria-invalid')).toBe('true');
  });

  it('a field shows its message once left, and drops it once corrected; a submit stays on the page', () => {
    const { fixture, el, type, text } = open();
    const email = el.querySelector<HTMLInputElement>('input[type=email]')!;
    type('input[type=email]', 'ada@');
    fixture.detectChanges();
    expect(text()).not.toContain('Enter a valid email address.');
    email.dispatchEvent(new Event('blur'));
    fixture.detectChanges();
    expect(text()).toContain('Enter a valid email address.');
    expect(text()).not.toContain('Enter your password.');
    type('input[type=email]', 'ada@example');
    fixture.detectChanges();
    expect(text()).not.toContain('Enter a valid email address.');
    expect(email.getAttribute('aria-invalid')).toBe('false');
    const submit = new Event('submit', { cancelable: true });
    el.querySelector('form')!.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
  });

  it('a 428 brings the captcha; a submit without solving it sends nothing; the solved token is sent', () => {
    const { fixture, http, type, submit, text } = open();
    type('input[type=email]', 'ada@example.com');
    type('input[type=password]', 'secret123');
    submit();
    http.expectOne(`${API}/auth_login`).flush('{"message":"Please complete the human check."}', { status: 428, statusText: '' });
    fixture.detectChanges();
    expect(text()).toContain('Please complete the human check.');
    const captcha = fixture.debugElement.query(By.directive(TurnstileComponent));
    expect(captcha).not.toBeNull();
    submit();
    http.expectNone(`${API}/auth_login`);
    expect(text()).toContain('Please complete the human check first.');
    (captcha.componentInstance as TurnstileComponent).token.emit('cap-1');
    submit();
    const req = http.expectOne(`${API}/auth_login`);
    expect(JSON.parse(req.request.body)).toEqual({ email: 'ada@example.com', password: 'secret123', turnstile_token: 'cap-1' });
    req.flush('{"message":"Invalid credentials."}', { status: 422, statusText: '' });
    fixture.detectChanges();
    expect(fixture.debugElement.query(By.directive(TurnstileComponent))).not.toBeNull();
  });

  it('an unverified address offers a new verification link with the typed address', () => {
    const { fixture, el, http, type, submit, text } = open();
    type('input[type=email]', 'ada@example.com');
    type('input[type=password]', 'secret123');
    submit();
    http
      .expectOne(`${API}/auth_login`)
      .flush('{"message":"Verify your email address first.","code":"email_unverified"}', { status: 403, statusText: '' });
    fixture.detectChanges();
    expect(text()).toContain('Verify your email address first.');
    const link = [...el.querySelectorAll('a')].find((a) => a.textContent?.includes('Send a new verification link'));
    expect(link?.getAttribute('href')).toBe('/verify-email?email=ada@example.com');
  });

  it('a 403 with another code shows the message without the link', () => {
    const { fixture, http, type, submit, text } = open();
    type('input[type=email]', 'ada@example.com');
    type('input[type=password]', 'secret123');
    submit();
    http.expectOne(`${API}/auth_login`).flush('{"message":"This account is blocked.","code":"blocked"}', { status: 403, statusText: '' });
    fixture.detectChanges();
    expect(text()).toContain('This account is blocked.');
    expect(text()).not.toContain('Send a new verification link');
  });

  const returns: { name: string; returnUrl?: string; want: string }[] = [
    { name: 'to the asked-for page', returnUrl: '/w/12?tab=docs', want: '/w/12?tab=docs' },
    { name: 'home without returnUrl', want: '/' },
    { name: 'home for another origin', returnUrl: 'https://evil.example/', want: '/' },
  ];
  for (const c of returns) {
    it(`after signing in goes ${c.name}`, () => {
      const { http, router, type, submit } = open(c.returnUrl === undefined ? {} : { returnUrl: c.returnUrl });
      type('input[type=email]', 'ada@example.com');
      type('input[type=password]', 'secret123');
      submit();
      http.expectOne(`${API}/auth_login`).flush(JSON.stringify({ data: { token: 't', user: { id: 1, name: 'Ada' } } }));
      expect(router.navigateByUrl).toHaveBeenCalledWith(c.want);
    });
  }
});
