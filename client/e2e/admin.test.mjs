// The super-administrator's pages and the public status page in real Chromium against
// the real backend stand-in: promotion by the command-line step, blocking and unblocking
// a signed-in user, the seeded website panel, and the status page with the database and
// then the whole backend gone.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { expectTitle, open, shoot, startStack } from './stack.mjs';

const PASSWORD = 'analytical1';
const ROOT = { name: 'Rita Root', email: 'rita@example.com' };
const BOB = { name: 'Bob Baker', email: 'bob@example.com' };

describe('administration and status in the browser', () => {
  let stack;
  let admin; // Rita's browser
  let bob; // the second browser

  before(async () => {
    stack = await startStack();
    admin = await stack.context.newPage();
    bob = await (await stack.newContext()).newPage();
    for (const page of [admin, bob]) page.setDefaultTimeout(10000);
  });
  after(async () => stack?.stop());

  const go = (page, path) => open(page, stack.clientOrigin + path);
  const toast = (page, text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();
  const userRow = (email) => admin.locator('.adm-users tbody tr', { hasText: email });

  async function registerAndVerify(page, person) {
    await go(page, '/register');
    await page.getByLabel('Name').fill(person.name);
    await page.getByLabel('Email').fill(person.email);
    await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await page.getByLabel('Confirm password').fill(PASSWORD);
    await page.locator('[data-velmora-captcha="passed"]').waitFor();
    await page.getByRole('button', { name: 'Create free account' }).click();
    await page.getByRole('heading', { name: 'Check your inbox' }).waitFor();
    await page.goto(await stack.mailLink(person.email, 'verify-email'));
    await page.getByRole('heading', { name: 'Email verified' }).waitFor();
  }

  async function signIn(page, person) {
    await go(page, '/login');
    await page.getByLabel('Email').fill(person.email);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
  }

  it('keeps everyone but a super-administrator away from /admin', async () => {
    await registerAndVerify(admin, ROOT);
    await registerAndVerify(bob, BOB);
    await signIn(admin, ROOT);
    await go(admin, '/admin');
    await admin.waitForURL('**/workspaces');
    assert.equal(await admin.getByRole('link', { name: 'Admin' }).count(), 0);
  });

  it('a promoted account opens the administration pages', async () => {
    assert.equal(stack.backendStep('promote', ROOT.email), `${ROOT.email} is a super-administrator.\n`);
    assert.match(stack.backendStep('seed-site'), /^Added \d+ page visits, 5 waitlist entries and 4 contact messages\.\n$/);
    // The user record is read at sign-in.
    await admin.getByRole('button', { name: 'Account menu' }).click();
    await admin.getByRole('menuitem', { name: 'Sign out' }).click();
    await admin.waitForURL('**/login');
    await signIn(admin, ROOT);
    await admin.getByRole('link', { name: 'Admin' }).click();
    await admin.waitForURL('**/admin');
    await expectTitle(admin, 'Admin · Velmora');
    await admin.getByRole('heading', { name: 'Users & usage' }).waitFor();
    await userRow(BOB.email).waitFor();
    const labels = await admin.locator('.adm-cards .adm-card > span:first-child').allTextContents();
    assert.deepEqual(labels, ['Users', 'Verified', 'Signed up today', 'Team workspaces', 'Pending invites', 'Blocked']);
    assert.equal(await admin.locator('.adm-cards .adm-card-value').first().innerText(), '2');
    assert.equal(await admin.locator('.adm-panel-head .text-mu').first().innerText(), '2 users');
    const rita = userRow(ROOT.email);
    assert.match(await rita.innerText(), /ADMIN/);
    assert.equal(await rita.getByRole('button').count(), 0);

    await admin.getByLabel('Search users').fill('bob');
    await admin.getByRole('button', { name: 'Search' }).click();
    await admin.locator('.adm-panel-head .text-mu', { hasText: '1 user' }).first().waitFor();
    await admin.getByLabel('Search users').fill('%');
    await admin.getByLabel('Search users').press('Enter');
    await admin.getByText('No users match.').waitFor();
    await admin.getByLabel('Search users').fill('');
    await admin.getByRole('button', { name: 'Search' }).click();
    await userRow(ROOT.email).waitFor();
    await shoot(admin, 'admin');
  });

  it('blocking ends the user’s session, unblocking lets them back in', async () => {
    await signIn(bob, BOB);
    await bob.waitForURL('**/workspaces');

    await userRow(BOB.email).getByRole('button', { name: 'Block' }).click();
    const dialog = admin.getByRole('alertdialog');
    await dialog.getByText(`Block ${BOB.name}?`).waitFor();
    await dialog.getByText(`${BOB.email} will be signed out everywhere and cannot sign in until you unblock them.`).waitFor();
    await dialog.getByRole('button', { name: 'Block user' }).click();
    await toast(admin, `${BOB.name} is blocked and signed out everywhere.`);
    await userRow(BOB.email).getByText('Blocked').waitFor();
    assert.equal(await admin.locator('.adm-cards .adm-card-value').last().innerText(), '1');

    // The blocked user's next call finds the session gone.
    await bob.reload();
    await bob.waitForURL('**/login?expired=1');
    await bob.getByText('Your session ended. Please sign in again.').waitFor();
    await bob.getByLabel('Email').fill(BOB.email);
    await bob.getByLabel('Password').fill(PASSWORD);
    await bob.getByRole('button', { name: 'Sign in' }).click();
    await bob.locator('[role=alert]').waitFor();

    await userRow(BOB.email).getByRole('button', { name: 'Unblock' }).click();
    await toast(admin, `${BOB.name} can sign in again.`);
    await userRow(BOB.email).getByText('Active').waitFor();
    await signIn(bob, BOB);
  });

  it('shows the website panel from the seeded tables, public text as text', async () => {
    await admin.getByRole('heading', { name: 'Visits, waitlist & messages' }).waitFor();
    await admin.getByText('Page visits (30 days)').waitFor();
    assert.equal(await admin.locator('.site-cards .adm-card-value').nth(1).innerText(), '5');
    assert.equal(await admin.locator('.site-cards .adm-card-value').nth(2).innerText(), '3');
    const eve = admin.locator('.site-contact', { hasText: 'eve@example.net' });
    assert.equal(await eve.locator('.font-semibold').innerText(), '<b>Eve</b>');
    assert.equal(await eve.locator('b, i, script').count(), 0);
    assert.equal(await eve.getByRole('link').getAttribute('href'), 'mailto:eve@example.net');

    await eve.getByRole('button', { name: 'Mark handled' }).click();
    await eve.getByRole('button', { name: 'Mark open' }).waitFor();
    await admin.locator('.site-cards .adm-card-value', { hasText: /^2$/ }).waitFor();
    assert.equal(await eve.evaluate((e) => getComputedStyle(e).opacity), '0.6');

    await admin.getByLabel('Period').selectOption('7');
    await admin.getByText('Page visits (7 days)').waitFor();
    const waitlist = admin.locator('.site-waitlist tbody tr', { hasText: 'tom@example.org' });
    assert.deepEqual(
      (await waitlist.locator('td').allTextContents()).slice(1, 3).map((t) => t.trim()),
      ['Any', '—'],
    );
    await shoot(admin, 'admin-site');
  });

  it('the status page reports the backend, its database and their absence', async () => {
    const page = await stack.context.newPage();
    page.setDefaultTimeout(10000);
    const values = () => page.locator('dd').allInnerTexts();
    await go(page, '/status');
    await expectTitle(page, 'Status · Velmora');
    await page.getByText('All systems go').waitFor();
    const up = await values();
    assert.deepEqual([up[0], up[1], up[3]], ['Connected', 'ok', '1.0.0']);
    assert.match(up[2], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    await shoot(page, 'status');

    execFileSync('sqlite3', ['-cmd', '.timeout 5000', stack.database, 'DROP TABLE users']);
    await page.getByRole('button', { name: 'Check again' }).click();
    await page.getByText('Offline').waitFor();
    const down = await values();
    assert.deepEqual([down[0], down[1]], ['Connected', 'down']);
    await page.getByText('API returned 503.').waitFor();

    await stack.stopBackend();
    await page.getByRole('button', { name: 'Check again' }).click();
    await page.getByText('Cannot reach the API server.').waitFor();
    assert.deepEqual(await values(), ['Unreachable', '—', '—', '—']);
    await shoot(page, 'status-offline');
  });
});
