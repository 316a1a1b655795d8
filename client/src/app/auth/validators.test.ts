import { FormControl } from '@angular/forms';
import { isEmailShape } from './email-shape';
import { emailShape, passwordRule } from './validators';

describe('e-mail shape', () => {
  const cases: { name: string; value: string; ok: boolean }[] = [
    { name: 'plain address', value: 'ada@example.com', ok: true },
    { name: 'no top-level domain', value: 'ada@localhost', ok: true },
    { name: 'special characters in the local part', value: "o'brien+x{1}@ex-ample.co", ok: true },
    { name: 'no @', value: 'ada.example.com', ok: false },
    { name: 'two dots in a row', value: 'ada..l@example.com', ok: false },
    { name: 'leading dot', value: '.ada@example.com', ok: false },
    { name: 'label starting with a hyphen', value: 'ada@-example.com', ok: false },
    { name: 'label ending with a hyphen', value: 'ada@example-.com', ok: false },
    { name: 'surrounding space is not trimmed', value: ' ada@example.com', ok: false },
    { name: 'local part of 64', value: `${'a'.repeat(64)}@example.com`, ok: true },
    { name: 'local part of 65', value: `${'a'.repeat(65)}@example.com`, ok: false },
    { name: 'label of 64', value: `ada@${'b'.repeat(64)}.com`, ok: false },
    { name: '255 characters', value: `a@${'b'.repeat(63)}.${'c'.repeat(63)}.${'d'.repeat(63)}.${'e'.repeat(61)}`, ok: false },
  ];
  for (const c of cases) {
    it(c.name, () => expect(isEmailShape(c.value)).toBe(c.ok));
  }

  it('an empty value passes (required catches it)', () => {
    expect(emailShape(new FormControl(''))).toBeNull();
  });
});

describe('password rule', () => {
  const cases: { name: string; value: string; ok: boolean }[] = [
    { name: 'letters only', value: 'abcdefgh', ok: false },
    { name: 'digits only', value: '12345678', ok: false },
    { name: 'digit first', value: '1abcdefg', ok: true },
    { name: 'symbols with a letter and a digit', value: '!!!!a!!1', ok: true },
  ];
  for (const c of cases) {
    it(c.name, () => expect(passwordRule(new FormControl(c.value)) === null).toBe(c.ok));
  }
});
