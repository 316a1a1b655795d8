// A new user's road through the accounts pages, in real Chromium against the real
// backend stand-in on a fresh database.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { expectTitle, open, shoot, startStack } from './stack.mjs';

const EMAIL = 'ada@example.com';
const PASSWORD = 'analytical1';
const NEW_PASSWORD = 'engine2024';

describe('accounts in the browser', () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack();
    page = await stack.context.newPage();
  });
  after(async () => stack?.stop());

  const go = (path) => open(page, stack.clientOrigin + path);
  const alert = () => page.locator('[role=alert]');
  const fieldErrors = () => page.locator('.vl-field-error').allTextContents();
  // The messages show on the page's next render after a click: wait for them, then compare.
  async function expectFieldErrors(want) {
    await page
      .waitForFunction(
        (w) => JSON.stringify([...document.querySelectorAll('.vl-field-error')].map((e) => e.textContent)) === w,
        JSON.stringify(want),
        {
          timeout: 5000,
        },
      )
      .catch(() => undefined);
    assert.deepEqual(await fieldErrors(), want);
  }
  const captchaPassed = () => page.locator('[data-velmora-captcha="passed"]').waitFor();

  async function signIn(email, password) {
    await go('/login');
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    await page.getByRole('button', { name: 'Sign in' }).click();
  }

  it('sends a signed-out visitor to the sign-in page with the asked-for address', async () => {
    await go('/');
    await page.waitForURL('**/login?returnUrl=%2F');
    await expectTitle(page, 'Sign in · Velmora');
    await shoot(page, 'login');
  });

  it('registers behind the captcha, with field errors under their fields', async () => {
    await go('/register');
    await expectTitle(page, 'Create account · Velmora');
    await page.getByRole('button', { name: 'Create free account' }).click();
    await expectFieldErrors([
      'Enter your name.',
      'Enter a valid email address.',
      'Use at least 8 characters with letters and numbers.',
      'Confirm your password.',
    ]);
    await page.getByLabel('Name').fill('Ada Lovelace');
    await page.getByLabel('Email').fill(`  ${EMAIL.toUpperCase()}  `);
    await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await page.getByLabel('Confirm password').fill('different1');
    await page.getByRole('button', { name: 'Create free account' }).click();
    await expectFieldErrors(['Passwords do not match.']);
    await page.getByLabel('Confirm password').fill(PASSWORD);
    await captchaPassed();
    await shoot(page, 'register');
    await page.getByRole('button', { name: 'Create free account' }).click();
    await page.getByRole('heading', { name: 'Check your inbox' }).waitFor();
    assert.match(await page.locator('main').innerText(), /We sent a verification link to ada@example\.com\./);
    await shoot(page, 'register-done');
  });

  it('answers a sign-up with a taken address as it answers a new one, and mails the owner a way in', async () => {
    await go('/register');
    await page.getByLabel('Name').fill('Ada Again');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await page.getByLabel('Confirm password').fill(PASSWORD);
    await captchaPassed();
    const verifications = await stack.mailCount('verify-email');
    await page.getByRole('button', { name: 'Create free account' }).click();
    await page.getByRole('heading', { name: 'Check your inbox' }).waitFor();
    assert.match(await page.locator('main').innerText(), /We sent a verification link to ada@example\.com\./);
    // No second account: the owner is told instead, with a link to sign in with the address filled in.
    const signInLink = new URL(await stack.mailLink(EMAIL, 'account-exists'));
    assert.equal(await stack.mailCount('verify-email'), verifications);
    await go(signInLink.pathname + signInLink.search);
    assert.equal(await page.getByLabel('Email').inputValue(), EMAIL);
  });

  it('refuses to sign in before the address is verified and offers a new link', async () => {
    await signIn(EMAIL, PASSWORD);
    const link = page.getByRole('link', { name: 'Send a new verification link' });
    await link.waitFor();
    await link.click();
    await page.waitForURL(`**/verify-email?email=${encodeURIComponent(EMAIL).replace('%40', '@')}`);
    assert.equal(await page.getByLabel('Email').inputValue(), EMAIL);
    await captchaPassed();
    await shoot(page, 'verify-resend');
    const before = await stack.mailCount('verify-email');
    await page.getByRole('button', { name: 'Send verification link' }).click();
    await page.locator('.vl-alert-ok').waitFor();
    assert.notEqual((await page.locator('.vl-alert-ok').innerText()).trim(), '');
    for (let i = 0; i < 50 && (await stack.mailCount('verify-email')) === before; i++) await page.waitForTimeout(100);
    assert.equal(await stack.mailCount('verify-email'), before + 1);
  });

  it('verifies the address from the mailed link, twice', async () => {
    const link = await stack.mailLink(EMAIL, 'verify-email');
    for (let i = 0; i < 2; i++) {
      await page.goto(link);
      await page.getByRole('heading', { name: 'Email verified' }).waitFor();
      await expectTitle(page, 'Verify email · Velmora');
    }
    await shoot(page, 'verified');
    const broken = new URL(link);
    broken.searchParams.set('signature', '0'.repeat(64));
    await page.goto(broken.href);
    await page.getByRole('heading', { name: 'Link not valid' }).waitFor();
    assert.notEqual((await alert().innerText()).trim(), '');
    assert.equal(await page.getByLabel('Email').inputValue(), EMAIL);
    await shoot(page, 'verify-failed');
  });

  it('signs in, and a session the backend no longer knows ends with the notice', async () => {
    await signIn(EMAIL, PASSWORD);
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    await page.waitForURL(`${stack.clientOrigin}/workspaces`);
    assert.equal(await page.getByRole('button', { name: 'Account menu' }).innerText(), 'AL');
    await shoot(page, 'shell');
    await go('/login');
    await page.waitForURL(`${stack.clientOrigin}/workspaces`);
    await page.evaluate(() => localStorage.setItem('vl_token', 'not-a-token'));
    await page.reload();
    await page.waitForURL('**/login?expired=1');
    await page.getByText('Your session ended. Please sign in again.').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('vl_token')), null);
    await shoot(page, 'login-expired');
  });

  it('signs out from the account menu', async () => {
    await signIn(EMAIL, PASSWORD);
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await page.waitForURL(`${stack.clientOrigin}/login`);
    assert.equal(await page.evaluate(() => localStorage.getItem('vl_token')), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('vl_user')), null);
  });

  it('resets a forgotten password from the mailed link', async () => {
    await go('/forgot-password');
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await expectFieldErrors(['Enter a valid email address.']);
    await page.getByLabel('Email').fill(EMAIL);
    await captchaPassed();
    await shoot(page, 'forgot');
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await page.locator('.vl-alert-ok').waitFor();
    assert.match(await page.locator('.vl-alert-ok').innerText(), / The link works for 60 minutes\.$/);
    await shoot(page, 'forgot-sent');

    const link = await stack.mailLink(EMAIL, 'reset-password');
    await page.goto(link);
    await expectTitle(page, 'Reset password · Velmora');
    await page.getByText(`For ${EMAIL}`).waitFor();
    await page.getByLabel('New password', { exact: true }).fill('short1');
    await page.getByLabel('Confirm new password').fill('short2');
    await page.getByRole('button', { name: 'Save new password' }).click();
    await expectFieldErrors(['Use at least 8 characters with letters and numbers.', 'Passwords do not match.']);
    await shoot(page, 'reset');
    await page.getByLabel('New password', { exact: true }).fill(NEW_PASSWORD);
    await page.getByLabel('Confirm new password').fill(NEW_PASSWORD);
    await page.getByRole('button', { name: 'Save new password' }).click();
    await page.locator('.vl-alert-ok').waitFor();
    await shoot(page, 'reset-done');

    await page.goto(link);
    await page.getByLabel('New password', { exact: true }).fill('another123');
    await page.getByLabel('Confirm new password').fill('another123');
    await page.getByRole('button', { name: 'Save new password' }).click();
    await alert().getByRole('link', { name: 'Request a new link' }).waitFor();
    assert.equal(await page.getByLabel('New password', { exact: true }).inputValue(), 'another123');

    await signIn(EMAIL, PASSWORD);
    await alert().waitFor();
    await signIn(EMAIL, NEW_PASSWORD);
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await page.waitForURL(`${stack.clientOrigin}/login`);
  });

  it('an incomplete reset link says so', async () => {
    await go('/reset-password?token=abc');
    await page.getByText('This reset link is incomplete. Request a new one.').waitFor();
    assert.equal(await page.getByText(/^For /).count(), 0);
    await shoot(page, 'reset-incomplete');
  });

  it('asks for the captcha once the backend wants it, and sends its token', async () => {
    const captcha = page.locator('app-turnstile');
    await go('/login');
    let attempts = 0;
    while ((await captcha.count()) === 0 && attempts < 6) {
      attempts++;
      await page.getByLabel('Email').fill('cy@example.com');
      await page.getByLabel('Password').fill('wrong-password1');
      const reply = page.waitForResponse('**/api/auth_login');
      await page.getByRole('button', { name: 'Sign in' }).click();
      await reply;
      await alert().waitFor();
    }
    assert.ok((await captcha.count()) === 1, `no captcha after ${attempts} failed attempts`);
    await captchaPassed();
    await shoot(page, 'login-captcha');
    const request = page.waitForRequest('**/api/auth_login');
    await page.getByRole('button', { name: 'Sign in' }).click();
    assert.match((await request).postData() ?? '', /"turnstile_token":"[^"]+"/);
    await alert().waitFor();
    await captchaPassed();
  });

  it('refuses a blocked account', async () => {
    execFileSync('sqlite3', [
      '-cmd',
      '.timeout 5000',
      stack.database,
      `UPDATE users SET blocked_at = strftime('%s','now') WHERE email = '${EMAIL}'`,
    ]);
    await signIn(EMAIL, NEW_PASSWORD);
    await alert().waitFor();
    assert.notEqual((await alert().innerText()).trim(), '');
    assert.equal(await page.evaluate(() => localStorage.getItem('vl_token')), null);
    assert.equal(new URL(page.url()).pathname, '/login');
    await shoot(page, 'login-blocked');
  });
});
