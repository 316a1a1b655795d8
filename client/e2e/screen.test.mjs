// The screen at its edges in real Chromium against the real backend stand-in, at 1440×900,
// 1024×700 and 700×900: the workbench's sidebar and status bar, a page exactly as high as the
// window, and primary buttons in toolbars and dialog feet as high as the buttons beside them,
// on the workbench, the Docs tab, the public docs page and the collection tools' dialogs.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { shoot, startStack } from './stack.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };
const SIZES = [
  { width: 1440, height: 900 },
  { width: 1024, height: 700 },
  { width: 700, height: 900 },
];

describe('the screen at its edges', () => {
  let stack;
  let a;
  let workspaceId;
  let forksId;
  let token;

  before(async () => {
    stack = await startStack();
    const ada = await newPerson(stack, ADA);
    workspaceId = await newTeam(stack, ada, 'Shop team', []);
    forksId = await newTeam(stack, ada, 'Forks', []);
    const collectionId = (await post('collection_store', { workspace_id: workspaceId, name: 'Shop API' }, ada.token)).data.id;
    const folder = (
      await post('collection_item_store', { collection_id: collectionId, parent_id: null, type: 'folder', name: 'Orders' }, ada.token)
    ).data.id;
    const request = {
      method: 'GET',
      url: 'https://shop.example.com/orders',
      params: [],
      headers: [],
      auth: { type: 'inherit' },
      body: { mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } },
      scripts: { pre: '', test: '' },
    };
    await post(
      'collection_item_store',
      { collection_id: collectionId, parent_id: folder, type: 'request', name: 'List orders', request },
      ada.token,
    );
    await post('collection_fork', { collection_id: collectionId, workspace_id: forksId, name: 'Shop API (ours)' }, ada.token);
    // The original moves on, so the fork's pull offers "Update my copy".
    await post(
      'collection_item_store',
      { collection_id: collectionId, parent_id: null, type: 'request', name: 'Refund', request },
      ada.token,
    );
    await post('docs_publish', { collection_id: collectionId, environment_id: null }, ada.token);
    token = (await post('docs_data', { collection_id: collectionId }, ada.token)).data.published.token;
    a = await signInAs(stack, stack.context, ada);
    a.setDefaultTimeout(10000);
  });
  after(async () => stack?.stop());

  const exactly = (name) => new RegExp(`^${name.replace(/[()]/g, '\\$&')}$`);
  const row = (name) => a.getByRole('treeitem').filter({ has: a.locator('.tr-name', { hasText: exactly(name) }) });
  const menu = async (name, item) => {
    await row(name).click({ button: 'right' });
    await a.getByRole('menuitem', { name: item, exact: true }).click();
  };
  /** Opens the rows down to the last name (the tree keeps what was opened before) and clicks it. */
  const reveal = async (...names) => {
    for (const [i, name] of names.entries()) {
      await row(name).waitFor();
      if (i === names.length - 1 || !(await row(names[i + 1]).isVisible())) await row(name).click();
    }
  };
  const box = async (locator) => {
    const b = await locator.boundingBox();
    assert.ok(b, 'the element is on the screen');
    return b;
  };
  const height = async (locator) => Math.round((await box(locator)).height);
  /** The document and the workspace page's own scrolling, as the window shows them. */
  const fit = () =>
    a.evaluate(() => {
      const page = document.querySelector('app-workspace-page, app-public-docs');
      return {
        document: document.documentElement.scrollHeight,
        window: innerHeight,
        pageScrolls: page ? page.scrollHeight > page.clientHeight : false,
      };
    });
  /** A dialog's primary button is as high as its neighbours, and the dialog fits the window. */
  const dialogFoot = async (size, dialog, primary, shot) => {
    const b = await box(dialog);
    assert.ok(b.y >= 0 && b.y + b.height <= size.height + 0.5, `${shot} fits the window`);
    assert.equal(await height(dialog.getByRole('button', { name: primary, exact: true })), 36, primary);
    assert.equal(await height(dialog.getByRole('button', { name: 'Cancel', exact: true })), 36, 'Cancel');
    await shoot(a, shot);
    await a.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  };

  for (const size of SIZES) {
    const at = `${size.width}x${size.height}`;
    const wide = size.width >= 1024;

    it(`at ${at} the workbench keeps its sidebar, shows its whole status bar and is as high as the window`, async () => {
      await a.setViewportSize(size);
      await a.goto(`${stack.clientOrigin}/w/${workspaceId}`);
      await reveal('Shop API', 'Orders', 'List orders');
      await a.getByRole('region', { name: 'Response' }).waitFor();
      await a.getByText('https://shop.example.com/orders').waitFor();
      const side = await box(a.locator('.wb-side'));
      if (wide) assert.equal(Math.round(side.width), 280);
      else assert.deepEqual([Math.round(side.width), Math.round(side.height)], [size.width, 340]);

      const status = a.locator('.wb-status');
      await status.scrollIntoViewIfNeeded();
      const bar = await box(status);
      assert.equal(Math.round(bar.height), 30);
      assert.ok(bar.y + bar.height <= size.height + 0.5, `the status bar ends inside the window (${bar.y + bar.height})`);
      const screen = await fit();
      assert.equal(screen.document, screen.window);
      // On a wide window nothing scrolls; a narrow one scrolls the page, not the document.
      assert.equal(screen.pageScrolls, !wide);
      await shoot(a, `screen-${at}-workbench`);
    });

    it(`at ${at} the Docs tab fits the window, its buttons match and folders carry no arrow`, async () => {
      await a.setViewportSize(size);
      await a.goto(`${stack.clientOrigin}/w/${workspaceId}?tab=docs`);
      await a.getByText('Published', { exact: true }).waitFor();
      const bar = a.locator('.wd-bar');
      const heights = [];
      for (const name of ['Copy public link', 'Update', 'Unpublish'])
        heights.push(await height(bar.getByRole('button', { name, exact: true })));
      heights.push(await height(bar.getByLabel('Environment shown on the public page')));
      assert.deepEqual(heights, [36, 36, 36, 36]);
      // Below 1024 px the contents list folds behind its "Contents" button.
      const nav = await a.getByRole('navigation', { name: 'Docs contents', includeHidden: true }).textContent();
      assert.ok(!nav.includes('▸'), nav);
      assert.ok(!(await a.locator('.dv-folder-title').first().innerText()).includes('▸'));
      const screen = await fit();
      assert.deepEqual([screen.document, screen.pageScrolls], [screen.window, false]);
      await shoot(a, `screen-${at}-docs`);
    });

    it(`at ${at} the public docs page fits the window and its "Fork" has the toolbar's size`, async () => {
      await a.setViewportSize(size);
      await a.goto(`${stack.clientOrigin}/p/${token}`);
      await a.getByRole('heading', { name: 'Shop API', level: 1 }).waitFor();
      assert.equal(await height(a.getByRole('button', { name: 'Fork', exact: true })), 36);
      const screen = await fit();
      assert.equal(screen.document, screen.window);
      await shoot(a, `screen-${at}-public-docs`);
    });

    it(`at ${at} the tool dialogs fit the window with primary buttons as high as "Cancel"`, async () => {
      await a.setViewportSize(size);
      await a.goto(`${stack.clientOrigin}/w/${workspaceId}`);
      await menu('Shop API', 'Settings');
      await dialogFoot(size, a.getByRole('dialog', { name: 'Shop API' }), 'Save', `screen-${at}-collection-settings`);
      await menu('Shop API', 'Fork');
      await dialogFoot(size, a.getByRole('dialog', { name: 'Fork "Shop API"' }), 'Fork', `screen-${at}-fork-dialog`);

      await menu('Shop API', 'Mock server');
      const mock = a.getByRole('dialog', { name: 'Shop API' });
      assert.equal(await height(mock.getByRole('button', { name: 'Create mock server' })), 36);
      const m = await box(mock);
      assert.ok(m.y + m.height <= size.height + 0.5, 'the mock dialog fits the window');
      await shoot(a, `screen-${at}-mock-dialog`);
      await a.keyboard.press('Escape');
      await mock.waitFor({ state: 'detached' });

      await a.goto(`${stack.clientOrigin}/w/${forksId}`);
      await menu('Shop API (ours)', 'Update from original');
      const pull = a.getByRole('dialog', { name: 'Update "Shop API (ours)" from the original' });
      await pull.getByText('New in the original (1)').waitFor();
      await dialogFoot(size, pull, 'Update my copy', `screen-${at}-pull-dialog`);
    });
  }
});
