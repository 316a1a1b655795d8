import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { APP_SETTINGS } from '../core/settings';
import { EmailLinkRequest } from './email-link-request';
import type { TurnstileComponent } from '../core/ui/turnstile/turnstile';

const API = 'http://api.test/api';

function make(email = '') {
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), { provide: APP_SETTINGS, useValue: { apiUrl: API } }],
  });
  const reset = vi.fn();
  const captcha = signal({ reset } as unknown as TurnstileComponent);
  const request = TestBed.runInInjectionContext(() => new EmailLinkRequest('auth_forgot_password', email, captcha));
  return { request, reset, http: TestBed.inject(HttpTestingController) };
}

describe('EmailLinkRequest', () => {
  const refusals: { name: string; email: string; token: string; wantError: string; wantInvalid: boolean }[] = [
    { name: 'empty address', email: '', token: 'cap-1', wantError: '', wantInvalid: true },
    { name: 'address out of shape', email: 'ada@', token: 'cap-1', wantError: '', wantInvalid: true },
    {
      name: 'captcha not solved',
      email: 'ada@example.com',
      token: '',
      wantError: 'Please complete the human check first.',
      wantInvalid: false,
    },
  ];
  for (const c of refusals) {
    it(`sends nothing: ${c.name}`, () => {
      const { request, http } = make(c.email);
      request.captchaToken.set(c.token);
      request.send();
      http.expectNone(`${API}/auth_forgot_password`);
      expect(request.error()).toBe(c.wantError);
      expect(request.emailInvalid()).toBe(c.wantInvalid);
      expect(request.sending()).toBe(false);
    });
  }

  it('posts the address and token to its action, shows the confirmation and resets the used captcha', () => {
    const { request, reset, http } = make('ada@example.com');
    request.captchaToken.set('cap-1');
    request.send();
    expect(request.sending()).toBe(true);
    const req = http.expectOne(`${API}/auth_forgot_password`);
    expect(JSON.parse(req.request.body)).toEqual({ email: 'ada@example.com', turnstile_token: 'cap-1' });
    req.flush('{"message":"We have emailed your password reset link."}');
    expect(request.sending()).toBe(false);
    expect(request.sent()).toBe('We have emailed your password reset link.');
    expect(request.error()).toBe('');
    expect(reset).toHaveBeenCalledTimes(1);
  });

  it("shows the backend's refusal and resets the used captcha", () => {
    const { request, reset, http } = make('ada@example.com');
    request.captchaToken.set('cap-1');
    request.send();
    http
      .expectOne(`${API}/auth_forgot_password`)
      .flush('{"message":"The human check failed. Try again."}', { status: 422, statusText: '' });
    expect(request.sending()).toBe(false);
    expect(request.error()).toBe('The human check failed. Try again.');
    expect(request.sent()).toBe('');
    expect(reset).toHaveBeenCalledTimes(1);
  });
});
