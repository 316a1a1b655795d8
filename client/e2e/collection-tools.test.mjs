// The collection tools in real Chromium against the real backend stand-in: a request copied out
// as code, collection settings saved, a collection exported, and a backup downloaded and restored
// into another workspace. Ada owns the team workspaces "Shop team" and "Archive".
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { shoot, startStack } from './harness.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };

describe('collection tools in the browser', () => {
  let stack;
  let ada;
  let workspaceId;
  let collectionId;
  let a;

  before(async () => {
    stack = await startStack();
    ada = await newPerson(stack, ADA);
    workspaceId = await newTeam(stack, ada, 'Shop team', []);
    collectionId = (await post('collection_store', { workspace_id: workspaceId, name: 'Shop API' }, ada.token)).data.id;
    const request = {
      method: 'POST',
      url: '{{baseUrl}}/orders',
      params: [],
      headers: [{ key: 'X-Note', value: "it's mine", description: '', enabled: true }],
      auth: { type: 'bearer', bearer: { token: 'tok-literal-123' } },
      body: { mode: 'raw', raw: '{"qty":2}', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } },
      scripts: { pre: '', test: '' },
    };
    await post(
      'collection_item_store',
      { collection_id: collectionId, parent_id: null, type: 'request', name: 'Create order', request },
      ada.token,
    );
    a = await signInAs(stack, stack.context, ada);
    a.setDefaultTimeout(10000);
    await stack.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.clientOrigin });
  });
  after(async () => stack?.stop());

  const toast = (text) => a.locator('.vl-toast', { hasText: text }).first().waitFor();
  const row = (name) => a.getByRole('treeitem').filter({ has: a.locator('.tr-name', { hasText: name }) });
  const menu = async (name, item) => {
    await row(name).click({ button: 'right' });
    await a.getByRole('menuitem', { name: item, exact: true }).click();
  };
  const openWorkbench = async () => {
    await a.goto(`${stack.clientOrigin}/w/${workspaceId}`);
    await row('Shop API').waitFor();
  };

  it('shows a request as code in each language and copies it', async () => {
    await openWorkbench();
    await row('Shop API').click();
    await row('Create order').click();
    await a.getByRole('button', { name: 'Show code' }).click();
    const dialog = a.getByRole('dialog', { name: 'Code · Create order' });
    const code = dialog.getByRole('region', { name: 'Generated code' });
    assert.equal(
      await code.innerText(),
      [
        "curl --location --request POST '{{baseUrl}}/orders' \\",
        "  --header 'X-Note: it'\\''s mine' \\",
        "  --header 'Authorization: Bearer tok-literal-123' \\",
        "  --header 'Content-Type: application/json' \\",
        `  --data '{"qty":2}'`,
      ].join('\n'),
    );
    await dialog.getByRole('tab', { name: 'Python' }).click();
    assert.match(await code.innerText(), /^import requests\n\nurl = "\{\{baseUrl\}\}\/orders"\n/);
    assert.equal(await dialog.getByRole('tab', { name: 'Python' }).getAttribute('aria-selected'), 'true');
    await dialog.getByRole('button', { name: 'Copy' }).click();
    await toast('Copied.');
    assert.equal(await a.evaluate(() => navigator.clipboard.readText()), await code.innerText());
    await shoot(a, 'code-dialog');
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  it('saves collection settings with the version and shows who saved them', async () => {
    await openWorkbench();
    await menu('Shop API', 'Settings');
    const dialog = a.getByRole('dialog', { name: 'Shop API' });
    const save = dialog.getByRole('button', { name: 'Save', exact: true });
    await dialog.getByLabel('Collection name').waitFor();
    assert.equal(await save.isDisabled(), true);
    await dialog.getByLabel('Collection name').fill('Shop API v2');
    await dialog.getByLabel('Collection description').fill('Orders and **payments**.');
    await dialog.getByRole('button', { name: 'Authorization' }).click();
    await dialog.getByLabel('Type').selectOption('bearer');
    await dialog.getByRole('textbox', { name: 'Token' }).fill('{{token}}');
    await save.click();
    await toast('Collection saved.');
    assert.equal(await save.isDisabled(), true);
    await dialog.getByText(`by ${ADA.name}`).waitFor();
    const stored = (await post('collection_data', { id: collectionId }, ada.token)).data;
    assert.equal(stored.name, 'Shop API v2');
    assert.equal(stored.description, 'Orders and **payments**.');
    assert.deepEqual([stored.auth.type, stored.auth.bearer.token], ['bearer', '{{token}}']);
    await shoot(a, 'collection-settings');
    // Closing right after a save asks nothing; the tree has the new name.
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    await row('Shop API v2').waitFor();
  });

  it('exports a collection as a Postman file without its literal token', async () => {
    await openWorkbench();
    const downloading = a.waitForEvent('download');
    await menu('Shop API v2', 'Export (Postman v2.1)');
    const file = await downloading;
    assert.equal(file.suggestedFilename(), 'Shop API v2.postman_collection.json');
    const text = await readFile(await file.path(), 'utf8');
    const json = JSON.parse(text);
    assert.match(json.info.schema, /v2\.1\.0/);
    assert.equal(json.info.name, 'Shop API v2');
    assert.equal(text.includes('tok-literal-123'), false);
    assert.equal(text.startsWith('{\n  "'), true);
    await toast('"Shop API v2" exported as a Postman v2.1 collection.');
  });

  it('downloads a backup without secret values and restores it next to what another workspace holds', async () => {
    await post(
      'environment_store',
      {
        workspace_id: workspaceId,
        name: 'Prod',
        variables: [{ key: 'apiKey', value: 'sek-999', type: 'secret', enabled: true, description: '' }],
      },
      ada.token,
    );
    await a.goto(`${stack.clientOrigin}/w/${workspaceId}?tab=settings`);
    await a.getByRole('heading', { name: 'Backup & restore' }).waitFor();
    const downloading = a.waitForEvent('download');
    await a.getByRole('button', { name: 'Download backup' }).click();
    const file = await downloading;
    const today = new Date().toISOString().slice(0, 10);
    assert.equal(file.suggestedFilename(), `Shop team backup ${today}.velmora.json`);
    await toast('Backup downloaded. Secret values are not in it.');
    const text = await readFile(await file.path(), 'utf8');
    assert.equal(JSON.parse(text).format, 'velmora-backup');
    for (const secret of ['sek-999', 'tok-literal-123']) assert.equal(text.includes(secret), false, secret);

    const archive = await newTeam(stack, ada, 'Archive', []);
    await post('collection_store', { workspace_id: archive, name: 'Kept API' }, ada.token);
    await a.goto(`${stack.clientOrigin}/w/${archive}?tab=settings`);
    const chooser = a.getByLabel('Backup file to restore');
    await chooser.setInputFiles({ name: 'notes.json', mimeType: 'application/json', buffer: Buffer.from('name,value\n') });
    await toast('That file is not JSON.');
    assert.equal(await a.getByRole('alertdialog').count(), 0);

    await chooser.setInputFiles(await file.path());
    const ask = a.getByRole('alertdialog', { name: 'Restore this backup here?' });
    const answered = a.waitForResponse((r) => r.url().endsWith('/api/import_store'));
    await ask.getByRole('button', { name: 'Restore' }).click();
    const reply = await (await answered).json();
    // The toast is the backend's own sentence about what it added.
    await toast(reply.message || 'Restored.');
    const list = (await post('collection_list', { workspace_id: archive }, ada.token)).data;
    assert.deepEqual(list.collections.map((c) => c.name).sort(), ['Kept API', 'Shop API v2']);
    assert.deepEqual(
      list.items.map((i) => i.name),
      ['Create order'],
    );
    const envs = (await post('environment_list', { workspace_id: archive }, ada.token)).data.environments;
    const prod = envs.find((e) => e.name === 'Prod');
    assert.ok(prod, JSON.stringify(envs));
    const restored = (await post('environment_data', { id: prod.id }, ada.token)).data.variables;
    assert.deepEqual(
      restored.map((v) => [v.key, v.value, v.type]),
      [['apiKey', '', 'secret']],
    );
    await shoot(a, 'backup-restore');
  });
});
