// The workbench as a new user meets it, in real Chromium against the real backend stand-in:
// a quick request kept into a collection's folder, a viewer told why theirs cannot be, the
// environment editor keeping a value typed on a named row, the tab strip following the open
// tab, and the workspace page opened while the backend is away showing up once it is back.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { expectSoon, shoot, startStack } from './stack.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };
const VICTOR = { name: 'Victor Viewer', email: 'victor@example.com' };

describe('the workbench as a new user meets it', () => {
  let stack;
  let ada;
  let workspaceId;
  let a; // Ada's page (owner)
  let v; // Victor's page (viewer)

  before(async () => {
    stack = await startStack();
    ada = await newPerson(stack, ADA);
    const victor = await newPerson(stack, VICTOR);
    workspaceId = await newTeam(stack, ada, 'Shop team', [{ session: victor, role: 'viewer' }]);
    const { data } = await post('collection_store', { workspace_id: workspaceId, name: 'Shop API' }, ada.token);
    await post('collection_item_store', { collection_id: data.id, parent_id: null, type: 'folder', name: 'Users' }, ada.token);
    a = await signInAs(stack, stack.context, ada);
    v = await signInAs(stack, await stack.newContext(), victor);
    for (const page of [a, v]) page.setDefaultTimeout(10000);
  });
  after(async () => stack?.stop());

  const open = (page) => page.goto(`${stack.clientOrigin}/w/${workspaceId}`);
  const toast = (page, text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();
  const strip = (page) => page.getByRole('tablist', { name: 'Open requests' });
  const items = async () => (await post('collection_list', { workspace_id: workspaceId }, ada.token)).data.items;

  it('keeps a quick request from "+" in a folder with Save, and tells a viewer why theirs cannot be kept', async () => {
    await open(a);
    await a.getByRole('button', { name: 'New request tab' }).click();
    await a.getByLabel('Request name').fill('Ping');
    await a.getByRole('button', { name: 'Save', exact: false }).click();
    const dialog = a.getByRole('dialog', { name: 'Save to a collection' });
    await dialog.getByLabel('Folder (optional)').selectOption({ label: 'Users' });
    await dialog.getByRole('button', { name: 'Save' }).click();
    await toast(a, 'Saved "Ping".');
    const ping = (await items()).find((i) => i.name === 'Ping');
    const users = (await items()).find((i) => i.name === 'Users');
    assert.equal(ping?.parent_id, users.id);
    // The tab is now that request: no "Not saved" tag, and no longer a scratch tab in the strip.
    await expectSoon(() => a.getByText('Not saved').count(), 0);
    assert.equal(await strip(a).locator('.wb-scratch').count(), 0);

    await open(v);
    await v.getByRole('button', { name: 'New request tab' }).click();
    await v.keyboard.press('Control+s');
    await toast(v, 'You can view this workspace but not change it, so this request cannot be saved into a collection.');
    assert.equal(await v.getByRole('dialog').count(), 0);
  });

  it('keeps a value typed on a row that already has a name, and refuses a value without a name', async () => {
    await open(a);
    await a.getByRole('tab', { name: 'Environments' }).click();
    await a.getByRole('button', { name: 'Create environment' }).click();
    const dialog = a.locator('app-environment-dialog');
    await dialog.getByRole('button', { name: 'New environment' }).click();
    const prompt = a.getByRole('dialog', { name: 'New environment' });
    await prompt.getByRole('textbox').fill('Development');
    await prompt.getByRole('button', { name: 'Create' }).click();
    await toast(a, 'Development created.');
    await dialog.getByLabel('Variable 1').fill('baseUrl');
    const value = dialog.getByLabel('Initial value 1');
    const box = await value.boundingBox();
    assert.ok(box && box.width > 100 && box.height > 20, `the value cell of a named row is drawn (${JSON.stringify(box)})`);
    assert.notEqual(await value.evaluate((el) => getComputedStyle(el).borderTopColor), 'rgba(0, 0, 0, 0)');
    await value.click();
    await a.keyboard.type('https://dev.api.test');
    await shoot(a, 'environment-row-typed');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await toast(a, 'Environment saved.');
    const { data: envs } = await post('environment_list', { workspace_id: workspaceId }, ada.token);
    const dev = envs.environments.find((e) => e.name === 'Development');
    const { data: stored } = await post('environment_data', { id: dev.id }, ada.token);
    assert.deepEqual(
      stored.variables.map((x) => [x.key, x.value]),
      [['baseUrl', 'https://dev.api.test']],
    );
    // A value on the blank row without a name is not dropped without a word.
    await dialog.getByLabel('Initial value 2').fill('orphan');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await toast(a, 'Row 2 has a value but no variable name. Name it or clear the value, then save.');
    await dialog.getByLabel('Initial value 2').fill('');
    await dialog.getByRole('button', { name: 'Close' }).click();
  });

  it('scrolls the tab strip so an opened or chosen tab is in view', async () => {
    await a.setViewportSize({ width: 1024, height: 700 });
    await open(a);
    for (let i = 0; i < 12; i++) await a.getByRole('button', { name: 'New request tab' }).click();
    const inView = async (tab) => {
      const [s, t] = await Promise.all([strip(a).boundingBox(), tab.boundingBox()]);
      return t.x >= s.x - 1 && t.x + t.width <= s.x + s.width + 1;
    };
    const tabs = strip(a).getByRole('tab');
    await expectSoon(() => tabs.count(), 12);
    await expectSoon(() => inView(tabs.last()), true);
    assert.equal(await inView(tabs.first()), false, 'twelve tabs are wider than the strip');
    // Chosen without the browser scrolling to it (a click from a script), the strip follows.
    await tabs.first().evaluate((el) => el.click());
    await expectSoon(() => inView(tabs.first()), true);
    assert.equal(await inView(tabs.last()), false);
    await shoot(a, 'tab-strip-scrolled');
    await a.setViewportSize({ width: 1280, height: 860 });
  });

  it('opened while the backend is away, the workspace page shows the workspace once the backend answers', async () => {
    await stack.stopBackend();
    await open(a);
    await a.getByText('Loading workspace…').waitFor();
    await toast(a, 'Cannot reach the server. Check your connection and try again.');
    await stack.startBackendAgain();
    await a.getByRole('heading', { name: 'Shop team' }).waitFor({ timeout: 20000 });
  });
});
