// Workspaces and team in real Chromium against the real backend stand-in on a fresh
// database: two people in two browsers, from creating a team to deleting it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { expectSoon, expectTitle, open, shoot, startStack } from './stack.mjs';

const PASSWORD = 'analytical1';
const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };
const GRACE = { name: 'Grace Hopper', email: 'grace@example.com' };
const LINUS = { name: 'Linus Torvalds', email: 'linus@example.com' };

describe('workspaces and team in the browser', () => {
  let stack;
  let a; // Ada's browser: the owner
  let b; // the second browser: Linus, then Grace
  let workspaceId;
  let inviteLinks;

  before(async () => {
    stack = await startStack();
    a = await stack.context.newPage();
    b = await (await stack.newContext()).newPage();
    for (const page of [a, b]) page.setDefaultTimeout(10000);
  });
  after(async () => stack?.stop());

  const go = (page, path) => open(page, stack.clientOrigin + path);
  const toast = (page, text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();
  const path = (page) => {
    const url = new URL(page.url());
    return url.pathname + url.search;
  };

  async function registerAndVerify(page, person, fromInvite = false) {
    if (!fromInvite) await go(page, '/register');
    await page.getByLabel('Name').fill(person.name);
    if (!fromInvite) await page.getByLabel('Email').fill(person.email);
    await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await page.getByLabel('Confirm password').fill(PASSWORD);
    await page.locator('[data-velmora-captcha="passed"]').waitFor();
    await page.getByRole('button', { name: 'Create free account' }).click();
    await page.getByRole('heading', { name: 'Check your inbox' }).waitFor();
    await page.goto(await stack.mailLink(person.email, 'verify-email'));
    await page.getByRole('heading', { name: 'Email verified' }).waitFor();
  }

  async function signIn(page, person) {
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page
      .getByRole('button', { name: 'Account menu' })
      .or(page.getByRole('heading', { name: /^Join / }))
      .first()
      .waitFor();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('vl_user')).email), person.email);
  }

  async function openSection(page, label) {
    await page.getByRole('navigation', { name: 'Workspace sections' }).getByRole('button', { name: label }).click();
  }

  it('lands a new user on the workspace list inside the shell', async () => {
    await registerAndVerify(a, ADA);
    await registerAndVerify(b, LINUS);
    await go(a, '/login');
    await a.getByLabel('Email').fill(ADA.email);
    await signIn(a, ADA);
    await a.waitForURL('**/workspaces');
    await expectTitle(a, 'Workspaces · Velmora');
    const switcher = a.locator('.shell-switcher');
    assert.equal((await switcher.innerText()).replace(/\s+/g, ' ').trim(), 'W Workspaces');
    assert.equal(await a.getByRole('button', { name: 'Account menu' }).innerText(), 'AL');
    assert.equal(await a.getByRole('link', { name: 'Admin' }).count(), 0);
    const card = a.locator('.ws-card');
    await card.first().waitFor();
    assert.equal(await card.count(), 1);
    assert.deepEqual(
      (await card.innerText())
        .split('\n')
        .map((l) => l.trim())
        .filter(Boolean),
      ['P', 'Personal', 'Personal · only you', 'Owner', '1 member'],
    );
    await shoot(a, 'workspaces');
  });

  it('creates a team workspace from the form, after a refused empty name and a cancel', async () => {
    await a.getByRole('link', { name: '+ New team workspace' }).click();
    await a.waitForURL('**/workspaces?new=1');
    let stores = 0;
    a.on('request', (r) => r.url().endsWith('/api/workspace_store') && stores++);
    await a.getByRole('button', { name: 'Create workspace' }).click();
    await a.getByText('Give the workspace a name.').waitFor();
    await a.getByLabel('Name').fill('x'.repeat(101));
    await a.getByRole('button', { name: 'Create workspace' }).click();
    await expectSoon(() => a.getByText('Give the workspace a name.').count(), 1);
    assert.equal(stores, 0);
    await a.getByRole('button', { name: 'Cancel' }).click();
    await a.waitForURL((url) => url.pathname === '/workspaces' && url.search === '');
    assert.equal(await a.getByRole('heading', { name: 'New team workspace' }).count(), 0);

    await a.getByRole('link', { name: '+ New team workspace' }).click();
    assert.equal(await a.getByLabel('Name').inputValue(), '');
    await a.getByLabel('Name').fill('core API');
    await a.getByLabel('Description').fill('Everything behind api.example.com');
    await shoot(a, 'workspaces-new');
    await a.getByRole('button', { name: 'Create workspace' }).click();
    await toast(a, 'Workspace created.');
    await a.waitForURL(/\/w\/\d+$/);
    workspaceId = Number(new URL(a.url()).pathname.split('/')[2]);
    await expectTitle(a, 'Workspace · Velmora');
    await a.getByRole('heading', { name: 'core API' }).waitFor();
    assert.equal(await a.locator('.wp-count').innerText(), 'Team · 1 member');
    assert.equal(await a.locator('.wp-you').innerText(), 'You are Owner');
    assert.equal(await a.evaluate(() => localStorage.getItem('vl_last_workspace')), String(workspaceId));
    await a.locator('.shell-switcher', { hasText: 'core API' }).waitFor();
    assert.equal(await a.locator('.shell-badge').innerText(), 'C');
  });

  it('switches workspaces from the keyboard-driven switcher menu', async () => {
    await a.locator('.shell-switcher').click();
    const menu = a.getByRole('menu');
    await menu.waitFor();
    assert.deepEqual(await menu.getByRole('menuitem').allInnerTexts(), [
      'P\nPersonal',
      'C\ncore API',
      'All workspaces',
      '+ New team workspace',
    ]);
    assert.equal(await menu.getByRole('img', { name: 'Current' }).count(), 1);
    await shoot(a, 'shell-menu');
    await a.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await a.locator('.shell-switcher').focus();
    await a.keyboard.press('Enter');
    await menu.waitFor();
    await a.keyboard.press('ArrowDown');
    await a.keyboard.press('ArrowDown');
    await a.keyboard.press('Enter');
    await a.waitForURL('**/workspaces');
    assert.equal((await a.locator('.shell-switcher').innerText()).replace(/\s+/g, ' ').trim(), 'W Workspaces');
    await a.locator('.ws-card', { hasText: 'core API' }).click();
    await a.waitForURL(`**/w/${workspaceId}`);
  });

  it('invites by e-mail, resends and cancels, with the pending list', async () => {
    await openSection(a, 'Members');
    await a.waitForURL(`**/w/${workspaceId}?tab=members`);
    const role = a.getByLabel('Role', { exact: true });
    await role.waitFor();
    assert.deepEqual(await role.locator('option').allInnerTexts(), ['Editor', 'Viewer', 'Admin']);
    await a.getByLabel('Email addresses').fill(`${GRACE.email}, ${LINUS.email}`);
    await a.getByRole('button', { name: 'Send invites' }).click();
    await toast(a, 'Invites sent to 2 people.');
    assert.equal(await a.getByLabel('Email addresses').inputValue(), '');
    const rows = a.locator('.ws-invite');
    await rows.nth(1).waitFor();
    const texts = await rows.allInnerTexts();
    assert.equal(texts.length, 2);
    for (const t of texts)
      assert.match(t, /^(grace|linus)@example\.com\nEditor\nexpires \d{1,2} [A-Z][a-z]{2}, \d{1,2}:\d{2} (AM|PM)\nResend\nCancel$/);

    await role.selectOption('viewer');
    await a.getByLabel('Email addresses').fill('temp@example.com');
    await a.getByRole('button', { name: 'Send invites' }).click();
    await toast(a, 'Invite sent to temp@example.com.');
    assert.equal(await role.inputValue(), 'viewer');
    const temp = rows.filter({ hasText: 'temp@example.com' });
    await temp.waitFor();
    assert.match(await temp.innerText(), /\nViewer\n/);

    const mails = await stack.mailCount('invite');
    await rows.filter({ hasText: LINUS.email }).getByRole('button', { name: 'Resend' }).click();
    await toast(a, `Invite sent again to ${LINUS.email}.`);
    assert.match(await rows.filter({ hasText: LINUS.email }).innerText(), /\nEditor\n/);
    for (let i = 0; i < 50 && (await stack.mailCount('invite')) === mails; i++) await a.waitForTimeout(100);
    assert.equal(await stack.mailCount('invite'), mails + 1);

    await temp.getByRole('button', { name: 'Cancel' }).click();
    const dialog = a.getByRole('alertdialog', { name: 'Cancel invite?' });
    await dialog.getByText('The link sent to temp@example.com will stop working.').waitFor();
    await dialog.getByRole('button', { name: 'Cancel invite' }).click();
    await toast(a, 'Invite cancelled.');
    await temp.waitFor({ state: 'detached' });
    await shoot(a, 'members');
    inviteLinks = { grace: await stack.mailLink(GRACE.email, 'invite'), linus: await stack.mailLink(LINUS.email, 'invite') };
  });

  it('accepts an invite by signing in from the invite page', async () => {
    await b.goto(inviteLinks.linus);
    await b.getByRole('heading', { name: 'Join core API' }).waitFor();
    await expectTitle(b, 'Workspace invite · Velmora');
    assert.match(await b.locator('app-invite-index').innerText(), /Ada Lovelace invited linus@example\.com to this workspace as Editor\./);
    await shoot(b, 'invite-sign-in');
    await b.getByRole('link', { name: 'Sign in to accept' }).click();
    await b.waitForURL('**/login?**');
    assert.equal(await b.getByLabel('Email').inputValue(), LINUS.email);
    await signIn(b, LINUS);
    await b.waitForURL(inviteLinks.linus);
    await b.getByRole('button', { name: 'Accept and join' }).click();
    await b.waitForURL(`**/w/${workspaceId}`);
    await b.getByRole('heading', { name: 'core API' }).waitFor();
    assert.equal(await b.locator('.wp-you').innerText(), 'You are Editor');
  });

  it('offers to switch account for an invite to another address, then registers from it', async () => {
    await b.goto(inviteLinks.grace);
    const info = b.locator('.vl-alert-info');
    await info.waitFor();
    assert.equal(await info.innerText(), `You are signed in as ${LINUS.email}, but this invite is for ${GRACE.email}.`);
    await b.getByRole('button', { name: `Sign in as ${GRACE.email}` }).click();
    await b.waitForURL('**/login?**');
    const query = new URL(b.url()).searchParams;
    assert.equal(query.get('returnUrl'), new URL(inviteLinks.grace).pathname);
    assert.equal(query.get('email'), GRACE.email);
    assert.equal(await b.evaluate(() => localStorage.getItem('vl_token')), null);

    await b.goto(inviteLinks.linus);
    await b.getByText('This invite has already been accepted.').waitFor();
    assert.equal(
      await b.getByRole('link', { name: 'Open workspace' }).getAttribute('href'),
      `/login?returnUrl=${encodeURIComponent(`/w/${workspaceId}`)}`,
    );
    await go(b, '/invite/not-a-real-token');
    await b.getByRole('heading', { name: 'Invite not found' }).waitFor();
    assert.notEqual((await b.getByRole('alert').innerText()).trim(), '');

    await b.goto(inviteLinks.grace);
    await b.getByText(`Once you verify your email, you join core API automatically.`).waitFor();
    await shoot(b, 'invite-register');
    await b.getByRole('link', { name: 'Create your free account' }).click();
    await b.waitForURL('**/register?email=**');
    assert.equal(await b.getByLabel('Email').inputValue(), GRACE.email);
    await registerAndVerify(b, GRACE, true);
    await go(b, '/login');
    await b.getByLabel('Email').fill(GRACE.email);
    await signIn(b, GRACE);
    await go(b, `/w/${workspaceId}?tab=members`);
    await b.getByRole('heading', { name: 'core API' }).waitFor();
    assert.equal(await b.locator('.wp-you').innerText(), 'You are Editor');
  });

  it('shows who is here and follows role changes and renames live', async () => {
    await a.reload();
    await a.getByLabel(`${GRACE.name} is online`).waitFor();
    await b.getByLabel(`${ADA.name} is online`).waitFor();
    assert.equal(await a.getByLabel(`${ADA.name} is online`).count(), 0);
    assert.equal(await a.getByLabel(`${GRACE.name} is online`).innerText(), 'GH');
    assert.equal(await a.getByLabel(`${GRACE.name} is online`).getAttribute('title'), 'Grace Hopper is here (editor)');
    await a.locator('.wp-live', { hasText: 'Live' }).waitFor();

    // An editor sees the table read only and no invite form.
    assert.equal(await b.getByLabel('Email addresses').count(), 0);
    assert.equal(await b.locator('select').count(), 0);

    await a.getByLabel(`Role for ${LINUS.name}`).selectOption('viewer');
    await toast(a, `${LINUS.name} is now viewer.`);
    await b.locator('tr', { hasText: LINUS.name }).getByText('Viewer').waitFor();

    await a.getByLabel(`Role for ${GRACE.name}`).selectOption('admin');
    await toast(a, `${GRACE.name} is now admin.`);
    await toast(b, `${ADA.name} changed your role to admin.`);
    await b.getByLabel('Email addresses').waitFor();
    assert.deepEqual(await b.getByLabel('Role', { exact: true }).locator('option').allInnerTexts(), ['Editor', 'Viewer']);
    assert.deepEqual(await b.getByLabel(`Role for ${LINUS.name}`).locator('option').allInnerTexts(), ['Editor', 'Viewer']);
    assert.equal(await b.getByLabel(`Role for ${ADA.name}`).count(), 0);
    assert.equal(await b.getByLabel(`Role for ${GRACE.name}`).count(), 0);
    assert.equal(await b.locator('.wp-you').innerText(), 'You are Admin');
    await shoot(b, 'members-admin');

    await openSection(a, 'Settings');
    await a.waitForURL(`**/w/${workspaceId}?tab=settings`);
    await a.getByLabel('Name').fill('');
    await a.getByRole('button', { name: 'Save changes' }).click();
    await expectSoon(() => a.getByLabel('Name').getAttribute('aria-invalid'), 'true');
    await a.getByLabel('Name').fill('Core Platform');
    await a.getByRole('button', { name: 'Save changes' }).click();
    await toast(a, 'Workspace updated.');
    await b.getByRole('heading', { name: 'Core Platform' }).waitFor();
    await a.locator('.shell-switcher', { hasText: 'Core Platform' }).waitFor();
    await shoot(a, 'settings-owner');
  });

  it('keeps the page and what was typed while the backend cannot be reached, telling it once', async () => {
    const cannotReach = a.locator('.vl-toast', { hasText: 'Cannot reach the server. Check your connection and try again.' });
    const settled = () => a.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done))));
    const api = '**/api/**';
    await a.getByLabel('Name').fill('Core Offline');
    await a.route(api, (route) => route.abort('internetdisconnected'));
    const reloadFailed = a.waitForEvent('requestfailed', (r) => r.url().endsWith('/api/workspace_data'));
    await a.getByRole('button', { name: 'Save changes' }).click();
    await reloadFailed;
    await settled();
    assert.equal(path(a), `/w/${workspaceId}?tab=settings`);
    assert.equal(await a.getByLabel('Name').inputValue(), 'Core Offline');
    assert.equal(await a.evaluate(() => localStorage.getItem('vl_last_workspace')), String(workspaceId));
    assert.equal(await cannotReach.count(), 1);
    assert.equal(await a.locator('.vl-alert-error').count(), 0);
    await shoot(a, 'settings-unreachable');

    // The connection comes back: the backend answers again and the browser says it is online.
    await a.unroute(api);
    const reloaded = a.waitForResponse((r) => r.url().endsWith('/api/workspace_data') && r.ok());
    await a.evaluate(() => window.dispatchEvent(new Event('online')));
    await reloaded;
    await settled();
    assert.equal(path(a), `/w/${workspaceId}?tab=settings`);
    assert.equal(await a.getByLabel('Name').inputValue(), 'Core Offline');
    assert.equal(await a.getByRole('heading', { name: 'Core Platform' }).count(), 1);
    assert.ok((await cannotReach.count()) <= 1);
    await a.getByLabel('Name').fill('Core Platform');
  });

  it('transfers ownership, and the former owner leaves', async () => {
    const transfer = a.getByRole('button', { name: 'Transfer', exact: true });
    assert.equal(await transfer.isDisabled(), true);
    await a.getByLabel('New owner').selectOption({ label: GRACE.name });
    await transfer.click();
    const dialog = a.getByRole('alertdialog', { name: `Make ${GRACE.name} the owner?` });
    await dialog.getByRole('button', { name: 'Transfer ownership' }).click();
    await toast(a, `${GRACE.name} is now the owner.`);
    await a.getByRole('button', { name: 'Leave workspace' }).waitFor();
    assert.equal(await a.getByRole('button', { name: 'Delete workspace' }).count(), 0);
    assert.equal(await a.locator('.wp-you').innerText(), 'You are Admin');
    await toast(b, `${ADA.name} changed your role to owner.`);
    await b.locator('.wp-you', { hasText: 'You are Owner' }).waitFor();
    await shoot(a, 'settings-admin');

    await a.getByRole('button', { name: 'Leave workspace' }).click();
    const leave = a.getByRole('alertdialog', { name: 'Leave Core Platform?' });
    await leave.getByText('You will need a new invite to come back.').waitFor();
    await leave.getByRole('button', { name: 'Leave workspace' }).click();
    await toast(a, 'You left the workspace.');
    await a.waitForURL('**/workspaces');
    assert.equal(await a.evaluate(() => localStorage.getItem('vl_last_workspace')), null);
    await a.locator('.ws-card', { hasText: 'Core Platform' }).waitFor({ state: 'detached' });
    await b.locator('tr', { hasText: ADA.name }).waitFor({ state: 'detached' });
  });

  it('removes a member and deletes the workspace', async () => {
    await openSection(b, 'Members');
    await b.locator('tr', { hasText: LINUS.name }).getByRole('button', { name: 'Remove' }).click();
    await b
      .getByRole('alertdialog', { name: `Remove ${LINUS.name}?` })
      .getByRole('button', { name: 'Remove' })
      .click();
    await toast(b, `${LINUS.name} was removed.`);
    await b.locator('tr', { hasText: LINUS.name }).waitFor({ state: 'detached' });

    await openSection(b, 'Settings');
    await b.getByRole('button', { name: 'Delete workspace' }).click();
    const dialog = b.getByRole('alertdialog', { name: 'Delete Core Platform?' });
    await dialog.getByText('Everyone loses access and pending invites stop working. This cannot be undone.').waitFor();
    await dialog.getByRole('button', { name: 'Delete workspace' }).click();
    await toast(b, 'Workspace deleted.');
    await b.waitForURL('**/workspaces');
    await b.locator('.ws-card').first().waitFor();
    assert.deepEqual(await b.locator('.ws-card .ws-card-name').allInnerTexts(), ['Personal']);

    await go(b, `/w/${workspaceId}`);
    await b.waitForURL('**/workspaces');
    assert.equal(await b.evaluate(() => localStorage.getItem('vl_last_workspace')), null);
  });

  it('shows the personal workspace with its notes instead of team controls', async () => {
    await b.locator('.ws-card', { hasText: 'Personal' }).click();
    await openSection(b, 'Members');
    await b.getByText('Personal workspaces are private. Create a team workspace to invite people.').waitFor();
    assert.equal(await b.locator('.wp-count').innerText(), 'Personal · 1 member');
    await openSection(b, 'Settings');
    await b.getByText('Your personal workspace cannot be deleted or transferred.').waitFor();
    assert.equal(path(b).endsWith('?tab=settings'), true);
    await openSection(b, 'APIs');
    await b.waitForURL((url) => url.search === '');
  });
});
