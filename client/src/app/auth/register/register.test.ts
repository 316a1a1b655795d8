import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { By } from '@angular/platform-browser';
import { ActivatedRoute, convertToParamMap, provideRouter } from '@angular/router';
import { APP_SETTINGS } from '../../core/settings';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import { RegisterComponent } from './register';

const API = 'http://api.test/api';

function open(query: Record<string, string> = {}) {
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: ActivatedRoute, useValue: { snapshot: { queryParamMap: convertToParamMap(query) } } },
      {
        provide: APP_SETTINGS,
        useValue: { apiUrl: API, siteUrl: 'http://site.test', captchaScriptUrl: 'http://captcha.test/x.js', reverb: { key: '' } },
      },
    ],
  });
  const fixture = TestBed.createComponent(RegisterComponent);
  fixture.detectChanges();
  const el: HTMLElement = fixture.nativeElement;
  const input = (name: string) => el.querySelector<HTMLInputElement>(`input[formcontrolname=${name}]`)!;
  const fill = (values: Record<string, string>) => {
    for (const [name, value] of Object.entries(values)) {
      input(name).value = value;
      input(name).dispatchEvent(new Event('input'));
    }
  };
  const submit = () => {
    el.querySelector('form')!.dispatchEvent(new Event('submit'));
    fixture.detectChanges();
  };
  const errors = () => [...el.querySelectorAll('.vl-field-error')].map((e) => e.textContent?.trim());
  const solve = () =>
    (fixture.debugElement.query(By.directive(TurnstileComponent)).componentInstance as TurnstileComponent).token.emit('cap-1');
  return { fixture, el, http: TestBed.inject(HttpTestingController), input, fill, submit, errors, solve };
}

const GOOD = { name: 'Ada Lovelace', email: 'ada@example.com', password: 'abcdefg1', password_confirmation: 'abcdefg1' };

describe('RegisterComponent', () => {
  it('prefills the e-mail from the query', () => {
    expect(open({ email: 'ada@example.com' }).input('email').value).toBe('ada@example.com');
  });

  const cases: { name: string; values: Record<string, string>; want: string[] }[] = [
    {
      name: 'all empty',
      values: {},
      want: [
        'Enter your name.',
        'Enter a valid email address.',
        'Use at least 8 characters with letters and numbers.',
        'Confirm your password.',
      ],
    },
    {
      name: 'eight letters',
      values: { ...GOOD, password: 'abcdefgh', password_confirmation: 'abcdefgh' },
      want: ['Use at least 8 characters with letters and numbers.'],
    },
    {
      name: 'eight digits',
      values: { ...GOOD, password: '12345678', password_confirmation: '12345678' },
      want: ['Use at least 8 characters with letters and numbers.'],
    },
    {
      name: 'seven characters',
      values: { ...GOOD, password: 'abcdef1', password_confirmation: 'abcdef1' },
      want: ['Use at least 8 characters with letters and numbers.'],
    },
    { name: 'confirmation differs', values: { ...GOOD, password_confirmation: 'abcdefg2' }, want: ['Passwords do not match.'] },
    { name: 'empty confirmation with a password', values: { ...GOOD, password_confirmation: '' }, want: ['Passwords do not match.'] },
    { name: '101-character name', values: { ...GOOD, name: 'n'.repeat(101) }, want: ['Enter your name.'] },
    {
      name: '192-character address',
      values: { ...GOOD, email: `${'a'.repeat(60)}@${'b'.repeat(60)}.${'c'.repeat(60)}.com${'d'.repeat(6)}` },
      want: ['Enter a valid email address.'],
    },
  ];
  for (const c of cases) {
    it(`refuses locally: ${c.name}`, () => {
      const { http, fill, submit, errors } = open();
      fill(c.values);
      submit();
      http.expectNone(`${API}/auth_register`);
      expect(errors()).toEqual(c.want);
    });
  }

  it('a valid form without the captcha token sends nothing', () => {
    const { el, http, fill, submit } = open();
    fill(GOOD);
    submit();
    http.expectNone(`${API}/auth_register`);
    expect(el.querySelector('[role=alert]')?.textContent?.trim()).toBe('Please complete the human check first.');
  });

  it('sends the fields in order with the trap field, and shows the backend field messages until the next accepted submit', () => {
    const { fixture, el, http, fill, submit, errors, solve } = open();
    fill({ ...GOOD, website: 'http://spam.example' });
    solve();
    submit();
    const req = http.expectOne(`${API}/auth_register`);
    expect(req.request.body).toBe(
      '{"name":"Ada Lovelace","email":"ada@example.com","password":"abcdefg1","password_confirmation":"abcdefg1","website":"http://spam.example","turnstile_token":"cap-1"}',
    );
    req.flush(
      JSON.stringify({
        message: 'The given data was invalid.',
        errors: { email: ['The email has already been taken.', 'Second.'], website: ['Bot.'] },
      }),
      { status: 422, statusText: '' },
    );
    fixture.detectChanges();
    expect(errors()).toEqual(['The email has already been taken.']);
    expect(el.querySelector('[role=alert]')?.textContent?.trim()).toBe('The given data was invalid.');
    fill({ email: 'other@example.com' });
    fixture.detectChanges();
    expect(errors()).toEqual(['The email has already been taken.']);
  });

  it('on success shows the address trimmed and lower-cased, and "Send it again" carries it', () => {
    const { fixture, el, http, fill, submit, solve } = open();
    fill({ ...GOOD, email: '  Ada@Example.COM ' });
    solve();
    submit();
    http.expectOne(`${API}/auth_register`).flush('{"data":null}');
    fixture.detectChanges();
    expect(el.textContent).toContain('We sent a verification link to ada@example.com.');
    const again = [...el.querySelectorAll('a')].find((a) => a.textContent?.includes('Send it again'));
    expect(again?.getAttribute('href')).toBe('/verify-email?email=ada@example.com');
  });
});
