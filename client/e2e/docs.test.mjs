// Documentation in real Chromium against the real backend stand-in: Ada (owner) publishes a
// collection from the Docs tab; a reader with no account opens the public link in a browser
// of their own and sees no secret, sees Ada's next change arrive live, is sent to sign in by
// Fork, forks the published form once signed in, and finds "Docs not found" once Ada
// unpublishes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { expectTitle, shoot, startStack } from './stack.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };

describe('documentation in the browser', () => {
  let stack;
  let ada;
  let workspaceId;
  let requestId;
  let a; // Ada's page
  let r; // the signed-out reader's page
  let link;

  before(async () => {
    stack = await startStack();
    ada = await newPerson(stack, ADA);
    workspaceId = await newTeam(stack, ada, 'Shop team', []);
    const { data: collection } = await post(
      'collection_store',
      {
        workspace_id: workspaceId,
        name: 'Shop API',
        description: 'Orders and **payments**.\n<img src="x" onerror="window.pwned = 1">',
        auth: { type: 'bearer', bearer: { token: 's-collection-bearer' }, basic: { username: 'ada', password: 's-basic' } },
      },
      ada.token,
    );
    const { data: item } = await post(
      'collection_item_store',
      {
        collection_id: collection.id,
        parent_id: null,
        type: 'request',
        name: 'List orders',
        request: {
          method: 'GET',
          url: 'https://shop.example.com/orders',
          params: [],
          headers: [
            { key: 'Authorization', value: 'Bearer s-header-secret', description: '', enabled: true },
            { key: 'Accept', value: 'application/json', description: 'JSON only', enabled: true },
          ],
          auth: { type: 'inherit' },
          body: { mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } },
          scripts: { pre: "pm.environment.set('k', 's-script')", test: '' },
        },
      },
      ada.token,
    );
    requestId = item.id;
    a = await signInAs(stack, stack.context, ada);
    r = (await stack.newContext()).pages()[0];
    for (const page of [a, r]) page.setDefaultTimeout(10000);
  });
  after(async () => stack?.stop());

  const toast = (page, text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();

  it('Ada publishes from the Docs tab after a question', async () => {
    await a.goto(`${stack.clientOrigin}/w/${workspaceId}?tab=docs`);
    await a.getByText('Private', { exact: true }).waitFor();
    await a.getByRole('region', { name: 'List orders' }).waitFor();
    await a.getByRole('button', { name: 'Publish' }).click();
    const ask = a.getByRole('alertdialog', { name: 'Publish these docs?' });
    await ask.getByRole('button', { name: 'Publish' }).click();
    await toast(a, 'Published. Anyone with the link can read them.');
    await a.getByText('Published', { exact: true }).waitFor();
    await a.getByText('0 views').waitFor();
    link = await a.getByRole('link', { name: 'Open' }).getAttribute('href');
    assert.match(link, new RegExp(`^${stack.clientOrigin}/p/[0-9a-f]{64}$`));
    await shoot(a, 'docs-tab-published');
  });

  it('a reader without an account sees the docs and none of the secrets', async () => {
    await r.goto(link);
    await r.getByRole('heading', { name: 'Shop API', level: 1 }).waitFor();
    await expectTitle(r, 'Shop API · API docs');
    const text = await r.locator('body').innerText();
    for (const secret of ['s-collection-bearer', 's-basic', 's-header-secret', 's-script']) assert.ok(!text.includes(secret), secret);
    assert.ok(text.includes('Published with'));
    assert.equal(await r.locator('.vl-md strong').first().textContent(), 'payments');
    assert.equal(await r.evaluate(() => window.pwned), undefined);
    // The collection's auth is summed up with its token hidden; the sample keeps the header names only.
    await r.getByText('Bearer token: —').waitFor();
    const sample = await r.getByLabel('Code for List orders', { exact: true }).textContent();
    assert.ok(sample.includes("--header 'Authorization;'"), sample);
    assert.ok(sample.includes("--header 'Accept: application/json'"), sample);
    await shoot(r, 'docs-public');
  });

  it('a change to the published collection reaches the open page live', async () => {
    await post('collection_item_store', { id: requestId, name: 'List all orders', force: true }, ada.token);
    await r.getByRole('region', { name: 'List all orders' }).waitFor();
    await r.getByRole('status').filter({ hasText: 'Updated just now' }).waitFor();
  });

  it('Fork sends a signed-out reader to sign in and back to this page', async () => {
    await r.getByRole('button', { name: 'Fork' }).click();
    await toast(r, 'Sign in or create a free account to fork this collection.');
    await r.waitForURL((url) => url.pathname === '/login');
    assert.equal(new URL(r.url()).searchParams.get('returnUrl'), new URL(link).pathname);
  });

  it("signed in, Fork copies the published form into the reader's workspace and opens it", async () => {
    const carol = await newPerson(stack, { name: 'Carol Reader', email: 'carol@example.com' });
    await signInAs(stack, r.context(), carol);
    await r.goto(link);
    await r.getByRole('button', { name: 'Fork' }).click();
    const dialog = r.getByRole('dialog', { name: 'Fork "Shop API"' });
    await dialog.getByText('Secrets hidden on the public page stay hidden in the copy.').waitFor();
    await dialog.getByRole('button', { name: 'Fork' }).click();
    await toast(r, 'Forked "Shop API (fork)" into "Personal".');
    await r.waitForURL((url) => /^\/w\/\d+$/.test(url.pathname));
    const { data: collections } = await post('collection_list', { workspace_id: Number(r.url().split('/w/')[1]) }, carol.token);
    const copied = JSON.stringify(collections);
    for (const secret of ['s-collection-bearer', 's-basic', 's-header-secret', 's-script'])
      assert.equal(copied.includes(secret), false, secret);
    assert.equal(copied.includes('List all orders'), true);
  });

  it('after Ada unpublishes, the link shows "Docs not found"', async () => {
    await a.getByRole('button', { name: 'Unpublish' }).click();
    const ask = a.getByRole('alertdialog', { name: 'Unpublish these docs?' });
    await ask.getByRole('button', { name: 'Unpublish' }).click();
    await toast(a, 'Unpublished. The public link no longer works.');
    await a.getByText('Private', { exact: true }).waitFor();
    await r.goto(link);
    await r.getByRole('heading', { name: 'Docs not found' }).waitFor();
    await r.getByText('These docs are not published, or the link has changed.').waitFor();
  });
});
