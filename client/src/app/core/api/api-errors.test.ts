import { apiErrorMessage, apiFieldErrors } from './api-errors';
import type { ApiFailure } from './api-types';

describe('apiErrorMessage', () => {
  const cases: { name: string; failure: ApiFailure; want: string }[] = [
    {
      name: 'no reply',
      failure: { status: 0, error: { message: 'ignored' } },
      want: 'Cannot reach the server. Check your connection and try again.',
    },
    {
      name: '429 with its own message',
      failure: { status: 429, error: { message: 'Slow down.' } },
      want: 'Too many attempts. Please wait a minute and try again.',
    },
    {
      name: 'backend message',
      failure: { status: 422, error: { message: 'The email has already been taken.' } },
      want: 'The email has already been taken.',
    },
    { name: 'empty message', failure: { status: 422, error: { message: '' } }, want: 'Something went wrong. Please try again.' },
    { name: 'no body', failure: { status: 500, error: null }, want: 'Something went wrong. Please try again.' },
    { name: 'HTML body', failure: { status: 502, error: '<html>Bad gateway</html>' }, want: 'Something went wrong. Please try again.' },
  ];
  for (const c of cases) {
    it(c.name, () => expect(apiErrorMessage(c.failure)).toBe(c.want));
  }
});

describe('apiFieldErrors', () => {
  const cases: { name: string; failure: ApiFailure; want: Record<string, string> }[] = [
    {
      name: 'first message of each list, in body order',
      failure: {
        status: 422,
        error: { message: 'Check the form.', errors: { email: ['The email is taken.', 'The email is odd.'], name: ['Too long.'] } },
      },
      want: { email: 'The email is taken.', name: 'Too long.' },
    },
    {
      name: 'a single text instead of a list',
      failure: { status: 422, error: { errors: { password: 'Too short.' } } },
      want: { password: 'Too short.' },
    },
    { name: 'no errors member', failure: { status: 422, error: { message: 'x' } }, want: {} },
    { name: 'no body', failure: { status: 0, error: null }, want: {} },
    { name: 'text body', failure: { status: 500, error: 'oops' }, want: {} },
  ];
  for (const c of cases) {
    it(c.name, () => expect(apiFieldErrors(c.failure)).toEqual(c.want));
  }

  it('keeps the order the body lists the fields in', () => {
    const failure: ApiFailure = { status: 422, error: { errors: { password: ['a'], email: ['b'] } } };
    expect(Object.keys(apiFieldErrors(failure))).toEqual(['password', 'email']);
  });
});
