import { TestBed } from '@angular/core/testing';
import { Subject } from 'rxjs';
import type { ApiReply } from '../../core/api/api-types';
import { ToastService } from '../../core/toast/toast.service';
import { type RequestAuth, defaultAuth } from '../../core/model/auth';
import { newRequest } from '../../core/model/request';
import type { PreparedRequest } from '../sending/records';
import { AuthEditorComponent } from './auth-editor';
import { SigningService, type TokenAnswer } from './signing.service';

function setUp(inputs: Record<string, unknown>) {
  // A fresh answer per call, so an earlier call never hears a later answer.
  let token = new Subject<TokenAnswer>();
  const preview = new Subject<ApiReply<PreparedRequest>>();
  const calls: unknown[][] = [];
  TestBed.configureTestingModule({
    providers: [
      {
        provide: SigningService,
        useValue: {
          token: (...args: unknown[]) => (calls.push(['token', ...args]), (token = new Subject<TokenAnswer>())),
          preview: (...args: unknown[]) => (calls.push(['preview', ...args]), preview),
        },
      },
    ],
  });
  const fixture = TestBed.createComponent(AuthEditorComponent);
  const emitted: RequestAuth[] = [];
  fixture.componentInstance.authChange.subscribe((a) => emitted.push(a));
  for (const [name, value] of Object.entries(inputs)) fixture.componentRef.setInput(name, value);
  fixture.detectChanges();
  const el = fixture.nativeElement as HTMLElement;
  const toasts = TestBed.inject(ToastService);
  const texts = () => toasts.toasts().map((t) => `${t.kind}: ${t.text}`);
  const button = (text: string) => [...el.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!;
  const field = (label: string) =>
    [...el.querySelectorAll('label')]
      .find((l) => l.firstChild?.textContent?.trim() === label)!
      .querySelector('input, select, textarea') as HTMLInputElement;
  const answer = { next: (a: TokenAnswer) => token.next(a), error: (e: unknown) => token.error(e) };
  return { fixture, el, emitted, token: answer, preview, calls, texts, button, field };
}

describe('AuthEditorComponent', () => {
  it('lists eleven types starting with "No auth" when nothing may be inherited', () => {
    const { el } = setUp({ auth: { type: 'none' }, allowInherit: false });
    const options = [...el.querySelectorAll('select')[0].querySelectorAll('option')].map((o) => o.textContent?.trim());
    expect([options.length, options[0]]).toEqual([11, 'No auth']);
  });

  it('emits a whole new record for a type change and for a field edit, never changing its input', () => {
    const auth = { type: 'basic', basic: { username: 'ada' } };
    const { el, emitted, fixture, field } = setUp({ auth });
    const type = el.querySelector('select') as HTMLSelectElement;
    type.value = 'bearer';
    type.dispatchEvent(new Event('change'));
    const password = field('Password');
    expect([password.type, password.autocomplete]).toEqual(['password', 'off']);
    password.value = 's3cret';
    password.dispatchEvent(new Event('input'));
    expect(emitted[0]).toEqual({ ...defaultAuth('bearer'), basic: { username: 'ada', password: '' } });
    expect(emitted[1].basic).toEqual({ username: 'ada', password: 's3cret' });
    expect(auth).toEqual({ type: 'basic', basic: { username: 'ada' } });
    fixture.componentRef.setInput('readonly', true);
    fixture.detectChanges();
    expect([field('Username').readOnly, (el.querySelector('select') as HTMLSelectElement).disabled]).toEqual([true, true]);
  });

  it('keeps the field being typed in, and its focus, when the owner hands the new record back', () => {
    const { el, emitted, fixture, field } = setUp({ auth: defaultAuth('oauth2') });
    const url = field('Access token URL');
    url.focus();
    for (const typed of ['h', 'ht', 'htt']) {
      url.value = typed;
      url.dispatchEvent(new Event('input'));
      fixture.componentRef.setInput('auth', emitted.at(-1));
      fixture.detectChanges();
    }
    expect([field('Access token URL') === url, document.activeElement === url, url.value]).toEqual([true, true, 'htt']);
    // A field that a choice brings in appears in its place, and the others stay.
    const grant = field('Grant type') as unknown as HTMLSelectElement;
    grant.value = 'password';
    grant.dispatchEvent(new Event('change'));
    fixture.componentRef.setInput('auth', emitted.at(-1));
    fixture.detectChanges();
    const labels = [...el.querySelectorAll('label')].map((l) => l.firstChild?.textContent?.trim());
    expect(labels.slice(labels.indexOf('Client secret'), labels.indexOf('Scope') + 1)).toEqual([
      'Client secret',
      'Username',
      'Password',
      'Scope',
    ]);
    expect(field('Access token URL')).toBe(url);
  });

  it('shows only the blank output row for an empty list when editable, and no row when read-only', () => {
    const auth = { ...defaultAuth('signature'), signature: { ...defaultAuth().signature, outputs: [] } };
    const editable = setUp({ auth });
    expect(editable.el.querySelectorAll('.ae-output').length).toBe(1);
    expect(editable.el.querySelector<HTMLInputElement>('.ae-blank input')?.placeholder).toBe('Name, e.g. X-Nonce');
    TestBed.resetTestingModule();
    const shown = setUp({ auth, readonly: true });
    expect(shown.el.querySelectorAll('.ae-output').length).toBe(0);
    expect(shown.el.textContent).not.toContain('Start from a template');
  });

  it('applies a template from the choice, shows its hint, says so, and puts the choice back', () => {
    const { el, emitted, texts, fixture } = setUp({ auth: defaultAuth('signature') });
    const choice = [...el.querySelectorAll('select')].find((s) => s.options[0]?.textContent === 'Choose a template…')!;
    choice.value = 'body-hmac';
    choice.dispatchEvent(new Event('change'));
    fixture.detectChanges();
    expect(emitted[0].signature.outputs).toEqual([{ key: 'X-Razorpay-Signature', value: '{{signature}}', enabled: true }]);
    expect(texts()).toEqual(['ok: Body HMAC-SHA256 (Razorpay-style webhooks) template applied.']);
    expect(el.querySelector('.ae-hint')?.textContent).toContain('Signs the exact request body with webhookSecret.');
    expect(choice.selectedIndex).toBe(0);
  });

  it('fetches a token: a blank URL is refused, a token is put in the field, an answer without one is an error', () => {
    const blank = setUp({ auth: defaultAuth('oauth2'), workspaceId: 5, environmentId: 3 });
    blank.button('Get new access token').click();
    expect([blank.texts(), blank.calls]).toEqual([['error: Enter the access token URL first.'], []]);
    TestBed.resetTestingModule();

    const auth = { ...defaultAuth('oauth2'), oauth2: { ...defaultAuth().oauth2, accessTokenUrl: 'http://127.0.0.1:9/token' } };
    const t = setUp({ auth, workspaceId: 5, environmentId: 3 });
    t.button('Get new access token').click();
    t.fixture.detectChanges();
    expect(t.button('Getting token…').disabled).toBe(true);
    expect(t.calls).toEqual([['token', 5, 3, auth.oauth2]]);
    t.token.next({ status: true, data: { access_token: 'abc', expires_in: 3600 } });
    t.fixture.detectChanges();
    expect(t.emitted[0].oauth2.accessToken).toBe('abc');
    t.button('Get new access token').click();
    t.token.next({ status: false, data: null, message: 'invalid_client' });
    t.button('Get new access token').click();
    t.token.next({ status: true, data: { access_token: '' } });
    t.button('Get new access token').click();
    t.token.error({ status: 0, error: null });
    expect(t.texts()).toEqual([
      'ok: Access token received. It expires in 60 min.',
      'error: invalid_client',
      'error: No access token came back.',
      'error: Cannot reach the server. Check your connection and try again.',
    ]);
  });

  it("previews the signing of the request with the editor's record, only for the signing types", () => {
    const auth = {
      ...defaultAuth('signature'),
      signature: { ...defaultAuth().signature, outputs: [{ key: 'X-Signature', value: '{{signature}}', enabled: false }] },
    };
    const request = { ...newRequest(), url: 'https://api.test/x' };
    const p = setUp({ auth, request, workspaceId: 5, itemId: 7, environmentId: null });
    p.button('Preview signature').click();
    expect(p.calls[0]).toEqual(['preview', 5, 7, null, { ...request, auth }]);
    p.preview.next({
      data: {
        method: 'GET',
        url: 'https://api.test/x',
        headers: [{ key: 'X-Signature', value: 'f00' }],
        body: { mode: 'none' },
        masked: false,
        unresolved: ['apiSecret'],
        auth_error: 'The key is empty.',
        auth_debug: { string_to_sign: 'GET' },
      },
    });
    p.fixture.detectChanges();
    const text = p.el.querySelector('.ae-preview')!.textContent!;
    expect(p.el.querySelector('[role="alert"]')?.textContent?.trim()).toBe('The key is empty.');
    expect(text).toContain('Not defined: apiSecret');
    expect(text).toContain('string to sign');
    expect(p.el.querySelector('.ae-added')?.textContent).toBe('GET https://api.test/x\nX-Signature: f00');
    TestBed.resetTestingModule();
    expect(setUp({ auth: defaultAuth('bearer'), request }).el.textContent).not.toContain('Preview signature');
  });
});
