// A collection of 10,000 items in real Chromium against the real backend stand-in: too long to
// index at once, so the tree draws its first items while the rest is indexed. What was typed
// or opened before the whole list was indexed must hold once it is.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { expectSoon, startStack } from './harness.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const FOLDERS = 50;
const REQUESTS = 199;

describe('a tree of 10,000 items in the browser', () => {
  let stack;
  let ada;
  let page;
  let workspaceId;
  let lastFolder;

  before(async () => {
    stack = await startStack();
    ada = await newPerson(stack, { name: 'Ada Lovelace', email: 'ada@example.com' });
    workspaceId = await newTeam(stack, ada, 'Big team', []);
    const folders = Array.from({ length: FOLDERS }, (_, f) => ({
      name: `Folder ${f}`,
      item: Array.from({ length: REQUESTS }, (_, r) => ({
        name: `Request ${f}.${r}`,
        request: { method: 'GET', url: 'https://example.com/' },
      })),
    }));
    await post('import_store', { workspace_id: workspaceId, data: { info: { name: 'Big API' }, item: folders } }, ada.token);
    const { data } = await post('collection_list', { workspace_id: workspaceId }, ada.token);
    assert.equal(data.items.length, FOLDERS * (REQUESTS + 1));
    lastFolder = data.items.find((i) => i.name === `Folder ${FOLDERS - 1}`);
    page = await signInAs(stack, stack.context, ada);
    page.setDefaultTimeout(15000);
  });
  after(async () => stack?.stop());

  const tree = () => page.getByRole('tree', { name: 'Collections' });
  const names = () => page.locator('app-tree [role=treeitem] .tr-name').allTextContents();
  // The list's reply held back until `release` is called, so that the page can be used before it has the list.
  const holdList = async () => {
    let release;
    const held = new Promise((done) => (release = done));
    await page.route('**/api/collection_list', async (route) => {
      await held;
      await route.continue();
    });
    return release;
  };

  it('shows the whole list’s matches for a filter typed before the list came, the last item’s included', async () => {
    const release = await holdList();
    await page.goto(`${stack.clientOrigin}/w/${workspaceId}`);
    await page.getByRole('searchbox', { name: 'Filter collections' }).fill(`request ${FOLDERS - 1}.${REQUESTS - 1}`);
    release();
    await page.locator('app-tree [role=tree]:not([aria-busy])').waitFor();
    assert.deepEqual(await names(), ['Big API', `Folder ${FOLDERS - 1}`, `Request ${FOLDERS - 1}.${REQUESTS - 1}`]);
    await page.getByRole('searchbox', { name: 'Filter collections' }).fill('');
    await expectSoon(names, ['Big API']);
    await page.unroute('**/api/collection_list');
  });

  it('opens on the stored open folders, the last folder’s items (the list’s last) all under it once indexed', async () => {
    const collectionId = (await post('collection_list', { workspace_id: workspaceId }, ada.token)).data.collections[0].id;
    await page.evaluate(({ key, open }) => localStorage.setItem(key, JSON.stringify(open)), {
      key: `vl_tree_${workspaceId}`,
      open: [`c:${collectionId}`, `i:${lastFolder.id}`],
    });
    await page.goto(`${stack.clientOrigin}/w/${workspaceId}`);
    await page.locator('app-tree [role=tree]:not([aria-busy])').waitFor();
    // Every row is 30 px high: the collection, its folders and the last folder's requests.
    const rows = 1 + FOLDERS + REQUESTS;
    assert.equal(await page.locator('app-tree .tr-list').evaluate((el) => el.offsetHeight), rows * 30);
    const scroller = page.locator('app-tree .tr-scroll');
    await scroller.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction(
      (last) => [...document.querySelectorAll('app-tree [role=treeitem] .tr-name')].some((n) => n.textContent.trim() === last),
      `Request ${FOLDERS - 1}.${REQUESTS - 1}`,
    );
    const shown = await names();
    assert.equal(shown.at(-1), `Request ${FOLDERS - 1}.${REQUESTS - 1}`);
    assert.equal(shown.at(-2), `Request ${FOLDERS - 1}.${REQUESTS - 2}`);
    // The last folder's row is in its place, open, at level 2.
    const folderRow = page.getByRole('treeitem').filter({ has: page.locator('.tr-name', { hasText: `Folder ${FOLDERS - 1}` }) });
    await scroller.evaluate((el) => (el.scrollTop = (1 + 40) * 30));
    assert.equal(await folderRow.getAttribute('aria-expanded'), 'true');
    assert.equal(await folderRow.getAttribute('aria-level'), '2');
    await tree().waitFor();
  });
});
