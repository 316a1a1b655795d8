// The collection tools in real Chromium against the real backend stand-in: a request copied out
// as code, collection settings saved, a collection exported, a backup downloaded and restored
// into another workspace, a mock server called from the cloud route, and a fork that pulls a
// change from its original. Ada owns the team workspaces "Shop team", "Archive" and "Forks".
// The cloud route refuses this machine's addresses here, as in production, all but the mock
// servers' own port.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { expectSoon, shoot, startStack } from './stack.mjs';
import { newPerson, newTeam, post, signInAs } from './people.mjs';

const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };

describe('collection tools in the browser', () => {
  let stack;
  let ada;
  let workspaceId;
  let collectionId;
  let requestId;
  let a;

  before(async () => {
    stack = await startStack({ loopbackTargets: false });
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
    requestId = (
      await post(
        'collection_item_store',
        { collection_id: collectionId, parent_id: null, type: 'request', name: 'Create order', request },
        ada.token,
      )
    ).data.id;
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
    await expectSoon(() => code.innerText(), /^import requests\n\nurl = "\{\{baseUrl\}\}\/orders"\n/);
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

  it('creates a mock server and answers a request sent from the cloud route with its example', async () => {
    const example = { item_id: requestId, name: 'Created', status: 201, content_type: 'application/json', headers: [] };
    await post('example_store', { ...example, body: '{"order":7,"state":"new"}' }, ada.token);
    await openWorkbench();
    await menu('Shop API v2', 'Mock server');
    const dialog = a.getByRole('dialog', { name: 'Shop API v2' });
    await dialog.getByText('POST').waitFor();
    assert.equal(await dialog.locator('.md-route').innerText(), 'POST\n/orders\nCreate order\n1 example');
    await dialog.getByRole('button', { name: 'Create mock server' }).click();
    const url = dialog.getByLabel('Mock URL');
    await url.waitFor();
    const mockUrl = await url.inputValue();
    // Its own origin beside the API, under a token of at least 128 bits.
    assert.match(mockUrl, /^http:\/\/127\.0\.0\.1:8001\/[A-Za-z0-9_-]{22,}$/);
    await dialog.getByText('0 calls').waitFor();
    await dialog.getByRole('button', { name: 'Use as environment' }).click();
    await toast('Environment "Shop API v2 mock" created. Pick it to send requests to the mock.');
    await shoot(a, 'mock-dialog');
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });

    await a.getByLabel('Active environment').selectOption({ label: 'Shop API v2 mock' });
    await row('Create order').click();
    await a.getByText('Auto · Cloud').first().waitFor();
    await a.getByRole('button', { name: 'Send' }).click();
    await a.locator('.rv-status', { hasText: '201' }).waitFor();
    await a.getByText('"state"').first().waitFor();
    const history = await post('history_list', { workspace_id: workspaceId, page: 1, per_page: 50 }, ada.token);
    assert.deepEqual([history.data.index[0].url, history.data.index[0].status], [`${mockUrl}/orders`, 201]);

    // Any other port on this machine stays refused.
    await a.getByLabel('Request URL').fill('http://127.0.0.1:8000/api/system_health');
    await a.getByRole('button', { name: 'Send' }).click();
    await a.getByText('127.0.0.1 is not a public address; the cloud calls public addresses only.').first().waitFor();

    await menu('Shop API v2', 'Mock server');
    await dialog.getByText('1 call').waitFor();
  });

  it('forks a collection to another workspace and pulls a change made to the original', async () => {
    const forks = await newTeam(stack, ada, 'Forks', []);
    await openWorkbench();
    await menu('Shop API v2', 'Fork');
    const dialog = a.getByRole('dialog', { name: 'Fork "Shop API v2"' });
    await dialog.getByLabel('Target workspace').selectOption({ label: 'Forks' });
    await dialog.getByLabel('Fork name').fill('Shop API (ours)');
    await dialog.getByRole('button', { name: 'Fork', exact: true }).click();
    await a.waitForURL(`**/w/${forks}`);
    await row('Shop API (ours)').waitFor();
    await row('Shop API (ours)').click();
    await row('Create order').waitFor();

    // The original gains a request; the fork's pull shows it, then takes it.
    await post(
      'collection_item_store',
      { collection_id: collectionId, parent_id: null, type: 'request', name: 'Refund order', request: { method: 'POST', url: '/refunds' } },
      ada.token,
    );
    await menu('Shop API (ours)', 'Update from original');
    const pull = a.getByRole('dialog', { name: 'Update "Shop API (ours)" from the original' });
    const added = pull.locator('.pd-group', { hasText: 'New in the original (1)' });
    await added.waitFor();
    assert.match(await added.innerText(), /Refund order/);
    await pull.getByText('Original: Shop API v2 in Shop team').waitFor();
    await shoot(a, 'pull-dialog');
    await pull.getByRole('button', { name: 'Update my copy' }).click();
    await pull.waitFor({ state: 'detached' });
    await row('Refund order').waitFor();
    const list = (await post('collection_list', { workspace_id: forks }, ada.token)).data;
    assert.deepEqual(list.items.map((i) => i.name).sort(), ['Create order', 'Refund order']);

    // Nothing is left to take.
    await menu('Shop API (ours)', 'Update from original');
    await pull.getByText('Your copy already matches the original.').waitFor();
    await pull.getByRole('button', { name: 'Cancel' }).click();
  });
});
