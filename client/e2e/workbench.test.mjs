// The workbench of a team workspace in real Chromium against the real backend stand-in:
// Ada (owner), Grace (editor) and Victor (viewer), each in a browser of their own. The tree
// (create, rename, filter, drag, delete), saves that meet a teammate's newer version,
// environments with a secret a viewer sees masked and a viewer's own values, history, and the
// question before leaving unsaved work.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { expectSoon, shoot, startStack } from './stack.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };
const GRACE = { name: 'Grace Hopper', email: 'grace@example.com' };
const VICTOR = { name: 'Victor Viewer', email: 'victor@example.com' };
const SIZES = [
  [1440, 900],
  [1024, 700],
];

const exact = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

describe('the workbench in the browser', () => {
  let stack;
  let ada;
  let grace;
  let victor;
  let workspaceId;
  let a; // Ada's page
  let g; // Grace's page
  let v; // Victor's page

  before(async () => {
    stack = await startStack();
    ada = await newPerson(stack, ADA);
    grace = await newPerson(stack, GRACE);
    victor = await newPerson(stack, VICTOR);
    workspaceId = await newTeam(stack, ada, 'Shop team', [
      { session: grace, role: 'editor' },
      { session: victor, role: 'viewer' },
    ]);
    a = await signInAs(stack, stack.context, ada);
    g = await signInAs(stack, await stack.newContext(), grace);
    v = await signInAs(stack, await stack.newContext(), victor);
    for (const page of [a, g, v]) page.setDefaultTimeout(10000);
  });
  after(async () => stack?.stop());

  const open = (page, query = '') => page.goto(`${stack.clientOrigin}/w/${workspaceId}${query}`);
  const toast = (page, text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();
  const tree = (page) => page.getByRole('tree', { name: 'Collections' });
  const row = (page, name) => page.getByRole('treeitem').filter({ has: page.locator('.tr-name', { hasText: exact(name) }) });
  const tab = (page, name) => page.getByRole('tablist', { name: 'Open requests' }).getByRole('tab').filter({ hasText: name });
  /** The tree as lines: two spaces per level, then the name. */
  const drawn = async (page) =>
    page
      .getByRole('treeitem')
      .evaluateAll((rows) =>
        rows.map((r) => `${'  '.repeat(Number(r.getAttribute('aria-level')) - 1)}${r.querySelector('.tr-name').textContent.trim()}`),
      );
  const waitDrawn = async (page, want) => {
    for (let i = 0; i < 100; i++) {
      if (JSON.stringify(await drawn(page)) === JSON.stringify(want)) return;
      await page.waitForTimeout(100);
    }
    assert.deepEqual(await drawn(page), want);
  };
  const answerPrompt = async (page, title, text, button) => {
    const dialog = page.getByRole('dialog', { name: title });
    await dialog.getByRole('textbox').fill(text);
    await dialog.getByRole('button', { name: button }).click();
    await dialog.waitFor({ state: 'detached' });
  };
  const menu = async (page, name, item) => {
    await row(page, name).click({ button: 'right' });
    await page.getByRole('menuitem', { name: item, exact: true }).click();
  };
  /** Drags a row with stepped moves (the drop list starts a drag after a few pixels) onto another row's place. */
  const drag = async (page, from, onto) => {
    const start = await row(page, from).boundingBox();
    const end = await row(page, onto).boundingBox();
    await page.mouse.move(start.x + 60, start.y + start.height / 2);
    await page.mouse.down();
    await page.mouse.move(start.x + 60, start.y + start.height / 2 + 8, { steps: 4 });
    await page.mouse.move(end.x + 60, end.y + end.height / 2, { steps: 12 });
    await page.waitForTimeout(100);
    await page.mouse.up();
  };
  const items = async () => (await post('collection_list', { workspace_id: workspaceId }, ada.token)).data;

  it('creates collections, folders and requests from the tree', async () => {
    await open(a);
    await tree(a).or(a.getByText('No collections yet')).first().waitFor();
    await a.getByRole('button', { name: 'Create collection' }).click();
    await answerPrompt(a, 'New collection', 'Shop API', 'Create');
    await waitDrawn(a, ['Shop API']);
    await a.getByRole('button', { name: 'Actions for Shop API' }).click();
    await a.getByRole('menuitem', { name: 'Add folder' }).click();
    await answerPrompt(a, 'New folder', 'Users', 'Create');
    await a.getByRole('button', { name: 'Actions for Users' }).click();
    await a.getByRole('menuitem', { name: 'Add request' }).click();
    await answerPrompt(a, 'New request', 'List users', 'Create');
    await tab(a, 'List users').waitFor();
    await menu(a, 'Shop API', 'Add request');
    await answerPrompt(a, 'New request', 'Health', 'Create');
    await a.getByRole('button', { name: 'New collection' }).click();
    await answerPrompt(a, 'New collection', 'Admin API', 'Create');
    await waitDrawn(a, ['Shop API', '  Users', '    List users', '  Health', 'Admin API']);
    // A new request opens in a tab of its own.
    assert.equal(await row(a, 'Health').getAttribute('aria-selected'), 'true');
    // Folds and opens are kept in the browser, per workspace.
    await row(a, 'Users').click();
    await waitDrawn(a, ['Shop API', '  Users', '  Health', 'Admin API']);
    await a.reload();
    await waitDrawn(a, ['Shop API', '  Users', '  Health', 'Admin API']);
    await row(a, 'Users').click();
    // A teammate's browser follows.
    await open(g);
    await g.getByRole('button', { name: 'Create collection' }).or(tree(g)).first().waitFor();
    await row(g, 'Shop API').click();
    await waitDrawn(g, ['Shop API', '  Users', '  Health', 'Admin API']);
  });

  it('renames, filters, moves by dragging and deletes from the menus', async () => {
    await menu(a, 'Health', 'Rename');
    await answerPrompt(a, 'Rename request', 'Ping', 'Save');
    await row(a, 'Ping').waitFor();
    // Renaming the request of an open, unchanged tab keeps it unchanged.
    await row(a, 'List users').click();
    await menu(a, 'List users', 'Rename');
    await answerPrompt(a, 'Rename request', 'List all users', 'Save');
    await tab(a, 'List all users').waitFor();
    assert.equal(await a.getByRole('img', { name: 'Unsaved changes' }).count(), 0);

    await a.getByLabel('Filter collections').fill('list');
    await waitDrawn(a, ['Shop API', '  Users', '    List all users']);
    await a.getByLabel('Filter collections').fill('zzz');
    await a.getByText('Nothing matches').waitFor();
    await a.getByLabel('Filter collections').fill('');
    await waitDrawn(a, ['Shop API', '  Users', '    List all users', '  Ping', 'Admin API']);

    // Under an open folder: first inside it.
    await drag(a, 'Ping', 'List all users');
    await waitDrawn(a, ['Shop API', '  Users', '    Ping', '    List all users', 'Admin API']);
    // Onto another collection's row: first at its top level.
    await drag(a, 'List all users', 'Admin API');
    await waitDrawn(a, ['Shop API', '  Users', '    Ping', 'Admin API', '  List all users']);
    const { collections, items: stored } = await items();
    const admin = collections.find((c) => c.name === 'Admin API');
    const users = stored.find((i) => i.name === 'Users');
    const byName = (x, y) => (x[0] < y[0] ? -1 : 1);
    assert.deepEqual(
      stored
        .filter((i) => i.type === 'request')
        .map((i) => [i.name, i.collection_id, i.parent_id])
        .sort(byName),
      [
        ['List all users', admin.id, null],
        ['Ping', users.collection_id, users.id],
      ],
    );
    // A folder cannot go into itself; nothing is sent.
    await menu(a, 'Users', 'Add folder');
    await answerPrompt(a, 'New folder', 'Inner', 'Create');
    await waitDrawn(a, ['Shop API', '  Users', '    Ping', '    Inner', 'Admin API', '  List all users']);
    await drag(a, 'Users', 'Inner');
    await toast(a, 'A folder cannot be moved inside itself.');

    await menu(a, 'Users', 'Delete');
    const ask = a.getByRole('alertdialog', { name: 'Delete "Users"?' });
    await ask.getByText('This folder will be removed for everyone in the workspace. Everything inside it is deleted too.').waitFor();
    await ask.getByRole('button', { name: 'Delete' }).click();
    await toast(a, 'Deleted.');
    await waitDrawn(a, ['Shop API', 'Admin API', '  List all users']);
    // Grace's tree follows the changes live.
    await row(g, 'Admin API').click();
    await waitDrawn(g, ['Shop API', 'Admin API', '  List all users']);
    await menu(a, 'Admin API', 'Duplicate');
    await toast(a, 'Duplicated.');
    await a.getByRole('treeitem').nth(3).waitFor();
    assert.equal((await items()).collections.length, 3);
  });

  it('gives a viewer no way to change the tree', async () => {
    await open(v);
    await row(v, 'Shop API').waitFor();
    assert.equal(await v.getByRole('button', { name: 'New collection' }).count(), 0);
    await row(v, 'Admin API').first().click();
    await v.getByRole('treeitem').nth(2).waitFor();
    await row(v, 'List all users').waitFor();
    assert.equal(await v.getByRole('button', { name: 'Actions for List all users' }).isVisible(), false);
    await row(v, 'List all users').click({ button: 'right' });
    assert.equal(await v.getByRole('menu').count(), 0);
    await v.keyboard.press('Escape');
  });

  it("saves, and settles a teammate's newer version either way", async () => {
    await row(a, 'List all users').click();
    await row(g, 'List all users').click();
    const name = (page) => page.getByLabel('Request name');
    await name(a).waitFor();
    await name(g).waitFor();

    // Two quick saves send one request: the second never meets a conflict with the first.
    let stores = 0;
    a.on('request', (r) => r.url().endsWith('/api/collection_item_store') && stores++);
    await name(a).fill('List users (Ada)');
    await a.getByRole('img', { name: 'Unsaved changes' }).waitFor();
    await a.keyboard.press('Control+s');
    await a.keyboard.press('Control+s');
    await toast(a, 'Saved.');
    assert.equal(stores, 1);
    assert.equal(await a.getByRole('alertdialog').count(), 0);
    // Ctrl+S on a clean tab sends nothing.
    await a.keyboard.press('Control+s');
    await a.waitForTimeout(300);
    assert.equal(stores, 1);

    // Grace's clean tab takes Ada's version at once.
    await toast(g, 'Ada Lovelace updated "List users (Ada)". You are seeing the latest.');
    assert.equal(await name(g).inputValue(), 'List users (Ada)');

    // Both edit; Grace saves first; Ada's dirty tab gets the notice, then the question.
    await name(a).fill('Mine');
    await name(g).fill('Theirs');
    await g.keyboard.press('Control+s');
    await toast(g, 'Saved.');
    await a.getByText('saved a newer version').waitFor();
    await a.getByRole('button', { name: 'Keep mine' }).click();
    await a.keyboard.press('Control+s');
    const ask = a.getByRole('alertdialog', { name: 'Someone else saved this request' });
    await ask.waitFor();
    await shoot(a, 'workbench-conflict');
    await ask.getByRole('button', { name: 'Cancel' }).click();
    await toast(a, 'Loaded the latest version by Grace Hopper.');
    assert.equal(await name(a).inputValue(), 'Theirs');

    // Once more, and this time Ada overwrites.
    await name(g).fill('Grace again');
    await g.keyboard.press('Control+s');
    await toast(g, 'Saved.');
    await name(a).waitFor();
    await a.waitForFunction(() => document.querySelector('[aria-label="Request name"]').value === 'Grace again');
    await name(a).fill('Ada wins');
    await name(g).fill('Grace loses');
    await g.keyboard.press('Control+s');
    await a.getByText('saved a newer version').waitFor();
    await a.getByRole('button', { name: 'Keep mine' }).click();
    await a.keyboard.press('Control+s');
    await ask.getByRole('button', { name: 'Overwrite with mine' }).click();
    await toast(a, 'Saved.');
    const saved = (await items()).items.find((i) => i.name === 'Ada wins');
    assert.ok(saved, 'the overwrite is stored');
    await g.getByText('saved a newer version').or(g.getByText('You are seeing the latest.')).first().waitFor();
  });

  it('keeps every open tab across the sections, and asks before leaving the page or reloading it with unsaved work', async () => {
    const target = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{"kept":true}');
    });
    await new Promise((done) => target.listen(0, '127.0.0.1', done));
    try {
      const strip = a.getByRole('tablist', { name: 'Open requests' });
      const shown = () =>
        strip
          .getByRole('tab')
          .evaluateAll((tabs) =>
            tabs.map(
              (t) => `${t.getAttribute('aria-selected') === 'true' ? '*' : ''}${t.querySelector('.wb-tab-name').textContent.trim()}`,
            ),
          );
      const section = (name) => a.getByRole('navigation', { name: 'Workspace sections' }).getByRole('button', { name, exact: true });
      // The new tab is drawn on the next frame: only then do the builder's fields belong to it.
      const newTab = async () => {
        const count = (await shown()).length;
        await a.getByRole('button', { name: 'New request tab' }).click();
        await expectSoon(async () => (await shown()).slice(count), ['*Untitled request']);
      };
      await a.getByLabel('Request name').fill('Unsaved');
      // A quick request with an address typed and its answer, one made from a cURL command, and a blank one.
      await newTab();
      await a.getByLabel('Request URL').fill(`http://127.0.0.1:${target.address().port}/typed`);
      await a.getByRole('button', { name: 'Send' }).click();
      await a.locator('.rv-status', { hasText: '200' }).waitFor();
      await a.getByRole('button', { name: 'Import', exact: true }).click();
      const importing = a.getByRole('dialog');
      await importing.getByLabel('Paste cURL, JSON or YAML').fill("curl https://api.test/from-curl -d 'x=1'");
      await importing.getByRole('button', { name: 'Import', exact: true }).click();
      await importing.waitFor({ state: 'detached' });
      await newTab();
      const before = await shown();
      assert.deepEqual(before.slice(-4), ['Unsaved', 'Untitled request', 'api.test/from-curl', '*Untitled request']);

      // Switching sections asks nothing and ends nothing; the hidden workbench takes no keys.
      for (const name of ['Docs', 'Members', 'Settings']) {
        await section(name).click();
        await a.waitForURL(new RegExp(`tab=${name.toLowerCase()}`));
        assert.equal(await a.getByRole('alertdialog').count(), 0);
      }
      await a.keyboard.press('Control+s');
      await a.waitForTimeout(300);
      assert.equal(await a.getByRole('dialog').count(), 0, 'Ctrl+S on Settings opens nothing');
      await section('APIs').click();
      await expectSoon(shown, before);
      await strip.getByRole('tab').filter({ hasText: 'Untitled request' }).first().click();
      await expectSoon(() => a.getByLabel('Request URL').inputValue(), `http://127.0.0.1:${target.address().port}/typed`);
      await a.locator('.rv-status', { hasText: '200' }).waitFor();
      await strip.getByRole('tab').filter({ hasText: 'Unsaved' }).click();
      await expectSoon(() => a.getByLabel('Request name').inputValue(), 'Unsaved');

      let asked = false;
      a.once('dialog', async (d) => {
        asked = d.type() === 'beforeunload';
        await d.dismiss();
      });
      await a.reload({ timeout: 2000 }).catch(() => undefined);
      assert.equal(asked, true);
      // Leaving the page names every tab with unsaved work: the edited request, and the unsaved
      // tabs that hold something; the blank one is left without a word.
      const leave = async () => {
        await a.getByRole('button', { name: 'Shop team' }).first().click();
        await a.getByRole('menuitem', { name: 'All workspaces' }).click();
      };
      await leave();
      const ask = a.getByRole('alertdialog', { name: 'Leave without saving?' });
      await ask.getByText('"Unsaved", "Untitled request" and "api.test/from-curl" have changes that are not saved.').waitFor();
      await ask.getByRole('button', { name: 'Cancel' }).click();
      assert.equal(new URL(a.url()).pathname, `/w/${workspaceId}`);
      assert.equal((await shown()).length, before.length);
      await leave();
      await ask.getByRole('button', { name: 'Discard changes' }).click();
      await a.waitForURL(/\/workspaces$/);
    } finally {
      target.close();
    }
  });

  it("keeps environments: a secret a viewer sees masked, and a viewer's own current value", async () => {
    await open(a);
    await a.getByRole('tab', { name: 'Environments' }).click();
    await a.getByRole('button', { name: 'Create environment' }).click();
    const dialog = a.locator('app-environment-dialog');
    await dialog.getByText('No environments yet.').waitFor();
    await dialog.getByRole('button', { name: 'New environment' }).click();
    await answerPrompt(a, 'New environment', 'Development', 'Create');
    await toast(a, 'Development created.');
    await dialog.getByLabel('Variable 1').fill('baseUrl');
    await dialog.getByLabel('Initial value 1').fill('https://dev.api.test');
    await dialog.getByLabel('Variable 2').fill('token');
    await dialog.getByLabel('Type 2').selectOption('secret');
    await dialog.getByLabel('Initial value 2').fill('s3cr3t');
    await expectSoon(() => dialog.getByLabel('Initial value 2').getAttribute('type'), 'password');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await toast(a, 'Environment saved.');
    await dialog.getByRole('button', { name: 'Set active' }).click();
    await toast(a, 'Development is now active.');
    for (const [w, h] of SIZES) {
      await a.setViewportSize({ width: w, height: h });
      await shoot(a, `environment-dialog-${w}`);
    }
    await a.setViewportSize({ width: 1280, height: 860 });
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    await a.getByRole('button', { name: 'Quick look at variables' }).click();
    await a.getByRole('dialog', { name: 'Variables' }).getByText('https://dev.api.test').waitFor();
    assert.equal(await a.getByRole('dialog', { name: 'Variables' }).getByTitle('Secret').innerText(), '••••••');
    await a.keyboard.press('Escape');

    await open(v);
    await v.getByRole('tab', { name: 'Environments' }).click();
    await v
      .getByRole('button', { name: /^Development/ })
      .last()
      .click();
    const seen = v.locator('app-environment-dialog');
    await seen.getByLabel('Initial value 2').waitFor();
    assert.equal(await seen.getByLabel('Initial value 2').inputValue(), '');
    assert.equal(await seen.getByLabel('Initial value 2').getAttribute('placeholder'), '•••••• (hidden from viewers)');
    assert.equal(await seen.getByRole('button', { name: 'Show token' }).count(), 0);
    assert.equal(await seen.getByLabel('Initial value 1').getAttribute('readonly'), '');
    assert.match(await seen.locator('.ed-foot').innerText(), /You are a viewer: shared values are read-only\./);
    await shoot(v, 'environment-dialog-viewer');
    await seen.getByLabel('Current value 2').fill('victors-own');
    await seen.getByRole('button', { name: 'Save my values' }).click();
    await v.locator('.vl-toast').first().waitFor();
    await seen.getByRole('button', { name: 'Close' }).click();
    // The value is Victor's alone: he gets it back, Ada never sees it.
    await v
      .getByRole('button', { name: /^Development/ })
      .last()
      .click();
    await expectSoon(() => seen.getByLabel('Current value 2').inputValue(), 'victors-own');
    const { data } = await post(
      'environment_data',
      { id: (await post('environment_list', { workspace_id: workspaceId }, ada.token)).data.active_environment_id },
      ada.token,
    );
    assert.equal(data.variables.find((x) => x.key === 'token').current_value ?? null, null);
    assert.equal(data.variables.find((x) => x.key === 'token').value, 's3cr3t');
  });

  it('lists the history by day, reopens an entry and clears it', async () => {
    await post(
      'request_history_store',
      {
        workspace_id: workspaceId,
        item_id: null,
        request: { method: 'GET', url: 'https://api.test/users?page=2', params: [], headers: [], body: { mode: 'none' } },
        variables: {},
        environment_id: null,
        via: 'agent',
        response: {
          status: 200,
          status_text: 'OK',
          headers: [],
          content_type: 'application/json',
          is_text: true,
          body: '{"ok":true}',
          size: 11,
          time_ms: 12,
        },
        error: null,
      },
      ada.token,
    );
    await open(a);
    await a.getByRole('tab', { name: 'History' }).click();
    await a.getByText('TODAY', { exact: false }).first().waitFor();
    const entry = a.getByRole('button', { name: /api\.test\/users\?page=2/ });
    await entry.waitFor();
    for (const [w, h] of SIZES) {
      await a.setViewportSize({ width: w, height: h });
      await shoot(a, `history-${w}`);
    }
    await a.setViewportSize({ width: 1280, height: 860 });
    await entry.click();
    await tab(a, 'api.test/users?page=2').waitFor();
    await a.getByRole('button', { name: 'Clear' }).click();
    await a.getByRole('alertdialog', { name: 'Clear your history?' }).getByRole('button', { name: 'Clear history' }).click();
    await a.getByText('Nothing sent yet').waitFor();
    const rest = await post('history_list', { workspace_id: workspaceId, page: 1, per_page: 50 }, ada.token);
    assert.deepEqual(rest.data.index, []);
  });

  it('sends a saved request from the builder through the cloud and shows the answer', async () => {
    const target = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json', 'X-Seen-Path': req.url });
      res.end('{"pong":true}');
    });
    await new Promise((done) => target.listen(0, '127.0.0.1', done));
    try {
      await open(a);
      await menu(a, 'Shop API', 'Add request');
      await answerPrompt(a, 'New request', 'Echo', 'Create');
      await tab(a, 'Echo').waitFor();
      await a.getByLabel('Request URL').fill(`http://127.0.0.1:${target.address().port}/ping?n=1`);
      await a.getByText('Auto · Cloud').first().waitFor();
      await a.getByRole('button', { name: 'Send' }).click();
      await a.locator('.rv-status', { hasText: '200' }).waitFor();
      await a.getByText('"pong"').first().waitFor();
      const history = await post('history_list', { workspace_id: workspaceId, page: 1, per_page: 50 }, ada.token);
      assert.equal(history.data.index[0].url, `http://127.0.0.1:${target.address().port}/ping?n=1`);
      assert.equal(history.data.index[0].status, 200);
    } finally {
      target.close();
    }
  });

  it('looks right at two sizes', async () => {
    await open(a);
    await row(a, 'Shop API').waitFor();
    // The tree with a request open in the builder and its last answer in the viewer, then the
    // other two sidebar views.
    await row(a, 'Echo').click();
    await tab(a, 'Echo').waitFor();
    const sidebar = (name) => a.getByRole('tablist', { name: 'Sidebar' }).getByRole('tab', { name });
    for (const view of ['Collections', 'History', 'Environments']) {
      await sidebar(view).click();
      await a.locator('.wb-pane').waitFor();
      for (const [w, h] of SIZES) {
        await a.setViewportSize({ width: w, height: h });
        await shoot(a, `workbench-${view.toLowerCase()}-${w}`);
      }
    }
    await sidebar('Collections').click();
    await a.setViewportSize({ width: 1280, height: 860 });
  });
});
