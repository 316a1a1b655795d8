// The Import dialog and the collection runner in real Chromium against the real backend
// stand-in: files dropped on the drop zone and chosen in the file picker (real-world
// collection, OpenAPI and environment files), a pasted cURL command that opens as an unsaved
// tab without anything read or sent, refusals that keep the dialog open; then a collection
// run over a CSV file against a loopback target through the cloud route, with scripts,
// local values carried between requests, stop, and the downloaded results.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { expectSoon, shoot, startStack } from './harness.mjs';
import { startJsonTarget } from './json-target.mjs';
import { newPerson, post, signInAs } from './people.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The real-world import files lie beside the checkout, never inside it; without them the test
// that reads them skips, saying so.
const SHARED = resolve(repo, '../shared/fixtures/import');
const withoutShared = existsSync(SHARED)
  ? false
  : `${SHARED} is absent; it holds the real-world collection, environment and OpenAPI files, kept beside the checkout`;
const ADA = { name: 'Ada Lovelace', email: 'ada@example.com' };

/** A loopback target that answers every request with what it saw, as JSON. */
const startTarget = () => startJsonTarget((entry) => [entry.url.startsWith('/missing') ? 404 : 200, JSON.stringify(entry)]);

const request = (method, url, scripts, body = { mode: 'none', raw: '' }) => ({
  method,
  url,
  params: [],
  headers: [],
  auth: { type: 'none' },
  body: { mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' }, ...body },
  scripts,
});

describe('import and the collection runner in the browser', () => {
  let stack;
  let ada;
  let workspaceId;
  let page;
  let target;

  before(async () => {
    stack = await startStack();
    target = await startTarget();
    ada = await newPerson(stack, ADA);
    ({
      data: { id: workspaceId },
    } = await post('workspace_store', { name: 'Imports', description: '' }, ada.token));
    page = await signInAs(stack, stack.context, ada);
    page.setDefaultTimeout(15000);
  });
  after(async () => {
    await target?.close();
    await stack?.stop();
  });

  const openWorkspace = async () => {
    await page.goto(`${stack.clientOrigin}/w/${workspaceId}`);
    await page.getByRole('tree', { name: 'Collections' }).or(page.getByText('No collections yet')).first().waitFor();
  };
  const toast = (text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();
  const importDialog = () => page.getByRole('dialog', { name: 'Import' });
  const openImport = async () => {
    await page.getByRole('button', { name: 'Import', exact: true }).first().click();
    await importDialog().waitFor();
  };
  const collections = async () => (await post('collection_list', { workspace_id: workspaceId }, ada.token)).data;
  const environments = async () => (await post('environment_list', { workspace_id: workspaceId }, ada.token)).data.environments;

  /** Drops a file with this content on the drop zone, as a file dragged from the desktop arrives. */
  const dropFile = async (name, content, type) => {
    const zone = importDialog().locator('.im-drop');
    const transfer = await page.evaluateHandle(
      ({ name, content, type }) => {
        const dt = new DataTransfer();
        dt.items.add(new File([content], name, { type }));
        return dt;
      },
      { name, content, type },
    );
    await zone.dispatchEvent('dragenter', { dataTransfer: transfer });
    assert.match(await zone.getAttribute('class'), /im-drag/);
    await zone.dispatchEvent('drop', { dataTransfer: transfer });
  };

  it('imports real-world files dropped on the drop zone or chosen, and an environment file', { skip: withoutShared }, async () => {
    await openWorkspace();
    await openImport();
    await shoot(page, 'import-dialog');
    const collection = await readFile(join(SHARED, 'collections/newman-multi-level-folders-v2.collection.json'), 'utf8');
    await dropFile('multi-level.json', collection, 'application/json');
    await importDialog().waitFor({ state: 'detached' });
    const afterCollection = await collections();
    assert.equal(afterCollection.collections.length, 1);
    assert.ok(afterCollection.items.length > 3, 'the folders and requests arrived');
    await page.getByRole('treeitem').filter({ hasText: afterCollection.collections[0].name }).waitFor();

    await openImport();
    const yaml = await readFile(join(SHARED, 'openapi/oai-v3.0-petstore-expanded.yaml'), 'utf8');
    await dropFile('petstore.yaml', yaml, 'application/yaml');
    await importDialog().waitFor({ state: 'detached' });
    assert.equal((await collections()).collections.length, 2);

    await openImport();
    await importDialog()
      .getByLabel('Choose a file to import')
      .setInputFiles(join(SHARED, 'environments/wise-cards-api-sandbox.environment.json'));
    const env = JSON.parse(await readFile(join(SHARED, 'environments/wise-cards-api-sandbox.environment.json'), 'utf8'));
    await toast(`Environment "${env.name}" imported with ${env.values.length} variables.`);
    await importDialog().waitFor({ state: 'detached' });
    assert.ok((await environments()).some((e) => e.name === env.name));
  });

  it('refuses a file over 10 MB and text it cannot read, keeping the dialog open', async () => {
    // Opened here too: the test before skips without the real-world files.
    await openWorkspace();
    await openImport();
    await dropFile('big.json', `[${' '.repeat(10 * 1024 * 1024 - 1)}]`, 'application/json');
    await toast('That file is larger than 10 MB.');
    const box = importDialog().getByLabel('Paste cURL, JSON or YAML');
    await box.fill('curl');
    await importDialog().getByRole('button', { name: 'Import', exact: true }).click();
    await toast('Paste a cURL command, valid JSON, or an OpenAPI YAML file.');
    await box.fill('curl -X POST -H "A: b"');
    await importDialog().getByRole('button', { name: 'Import', exact: true }).click();
    await toast('Could not read that cURL command. Check that it has a URL.');
    // JSON the backend does not know: its refusal shows, the text stays.
    await box.fill('{"hello": "world"}');
    await importDialog().getByRole('button', { name: 'Import', exact: true }).click();
    await toast('This file is not a format Velmora can import.');
    assert.equal(await box.inputValue(), '{"hello": "world"}');
    await importDialog().getByRole('button', { name: 'Cancel' }).click();
    await importDialog().waitFor({ state: 'detached' });
  });

  it('opens a pasted cURL command as an unsaved tab, reading and sending nothing', async () => {
    const before = target.seen.length;
    await openImport();
    await importDialog()
      .getByLabel('Paste cURL, JSON or YAML')
      .fill(
        `curl '${target.origin}/upload?x=1' \\\n  -H 'Authorization: Bearer abc' \\\n  -F 'file=@/etc/passwd' -F 'note=hi' --compressed`,
      );
    await importDialog().getByRole('button', { name: 'Import', exact: true }).click();
    await toast('cURL opened in a new tab. Save it into a collection when ready.');
    await importDialog().waitFor({ state: 'detached' });
    const name = `${target.origin.replace('http://', '')}/upload?x=1`;
    await page.getByRole('tablist', { name: 'Open requests' }).getByRole('tab').filter({ hasText: name }).waitFor();
    assert.equal(await page.getByLabel('Request URL').inputValue(), `${target.origin}/upload?x=1`);
    assert.equal(target.seen.length, before, 'nothing was sent');
  });

  it('runs a collection over a CSV file against a loopback target and downloads the results', async () => {
    const base = target.origin;
    const { data: coll } = await post('collection_store', { workspace_id: workspaceId, name: 'Checkout' }, ada.token);
    const { data: folder } = await post(
      'collection_item_store',
      { collection_id: coll.id, parent_id: null, type: 'folder', name: 'Account' },
      ada.token,
    );
    await post(
      'collection_item_store',
      {
        collection_id: coll.id,
        parent_id: folder.id,
        type: 'request',
        name: 'Sign in',
        request: request(
          'POST',
          `${base}/login?user={{user}}`,
          {
            pre: "pm.variables.set('session', 's-' + pm.iterationData.get('user'));",
            test: "pm.test('signed in', () => pm.response.to.have.status(200));",
          },
          { mode: 'raw', raw: '{"pass":"{{pass}}"}' },
        ),
      },
      ada.token,
    );
    await post(
      'collection_item_store',
      {
        collection_id: coll.id,
        parent_id: null,
        type: 'request',
        name: 'Profile',
        request: request('GET', `${base}/me?s={{session}}`, {
          pre: '',
          test: [
            "pm.test('carried the session', () => pm.expect(pm.response.json().url).to.include('s-' + pm.iterationData.get('user')));",
            "pm.test('iteration ' + pm.info.iteration, () => pm.expect(pm.iterationData.get('user')).to.not.equal('bob'));",
          ].join('\n'),
        }),
      },
      ada.token,
    );

    await openWorkspace();
    const collectionRow = page.getByRole('treeitem').filter({ hasText: 'Checkout' });
    await collectionRow.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Run collection', exact: true }).click();
    const runner = page.getByRole('dialog', { name: 'Checkout' });
    await runner.waitFor();
    assert.deepEqual(
      await runner
        .locator('.rn-entry')
        .evaluateAll((rows) => rows.map((r) => [...r.querySelectorAll('span')].map((s) => s.textContent.trim()).join(' '))),
      ['POST Sign in Account', 'GET Profile'],
    );
    // Escape does not close it.
    await page.keyboard.press('Escape');
    assert.equal(await runner.isVisible(), true);

    // The CSV has a blank record and a quoted cell: three runs.
    const csv = 'user,pass\r\nada,"p,1"\r\n\r\nbob,"say ""hi"""\r\ncy,3\r\n';
    await runner.getByLabel('Data file').setInputFiles({ name: 'people.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await runner.getByText('people.csv · 3 rows').waitFor();
    assert.equal(await runner.getByLabel('Iterations').isDisabled(), true);
    assert.equal(await runner.getByLabel('Iterations').inputValue(), '3');
    await runner.getByRole('button', { name: 'Run 2 requests × 3' }).click();
    await runner.getByText('6 sent').waitFor();
    await runner.getByRole('button', { name: 'Export results' }).waitFor();
    await shoot(page, 'runner-results');

    const calls = target.seen.filter((s) => s.url.startsWith('/login') || s.url.startsWith('/me'));
    assert.deepEqual(
      calls.map((c) => `${c.method} ${c.url} ${c.body}`),
      [
        'POST /login?user=ada {"pass":"p,1"}',
        'GET /me?s=s-ada ',
        'POST /login?user=bob {"pass":"say "hi""}',
        'GET /me?s=s-bob ',
        'POST /login?user=cy {"pass":"3"}',
        'GET /me?s=s-cy ',
      ],
    );
    const counts = await runner.locator('.rn-counts span').allTextContents();
    assert.deepEqual(counts.slice(0, 3), ['6 sent', '8 passed', '1 failed']);
    assert.match(counts[3], /^avg \d+ ms$/);

    const [download] = await Promise.all([page.waitForEvent('download'), runner.getByRole('button', { name: 'Export results' }).click()]);
    assert.equal(download.suggestedFilename(), 'Checkout run.json');
    const results = JSON.parse(await readFile(await download.path(), 'utf8'));
    assert.equal(results.collection, 'Checkout');
    assert.equal(results.environment, null);
    assert.match(results.ran_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(results.summary.passed, 8);
    assert.deepEqual(results.summary.failed, 1);
    assert.deepEqual(
      results.results.map(
        (r) => `${r.iteration} ${r.method} ${r.name} ${r.status} ${r.tests.map((t) => `${t.name}:${t.passed}`).join(',')}`,
      ),
      [
        '1 POST Sign in 200 signed in:true',
        '1 GET Profile 200 carried the session:true,iteration 0:true',
        '2 POST Sign in 200 signed in:true',
        '2 GET Profile 200 carried the session:true,iteration 1:false',
        '3 POST Sign in 200 signed in:true',
        '3 GET Profile 200 carried the session:true,iteration 2:true',
      ],
    );

    // A second run with stop on failure ends at bob's profile, and the dialog closes only by ×.
    await runner.getByLabel('Stop at the first failed test or error').check();
    await runner.getByRole('button', { name: 'Run 2 requests × 3' }).click();
    await runner.getByText('Stopped at "Profile" because a test failed or an error happened.').waitFor();
    await runner.getByText('4 sent').waitFor();
    await runner.getByRole('button', { name: 'Close' }).click();
    await runner.waitFor({ state: 'detached' });
  });

  it('counts as sent only the requests that went out, with errors apart', async () => {
    const { data: coll } = await post('collection_store', { workspace_id: workspaceId, name: 'Drafts' }, ada.token);
    const add = (name, req) =>
      post('collection_item_store', { collection_id: coll.id, parent_id: null, type: 'request', name, request: req }, ada.token);
    await add('Health', request('GET', `${target.origin}/health`, { pre: '', test: '' }));
    await add('No address yet', request('GET', '', { pre: '', test: '' }));
    await add('Skipped', request('GET', `${target.origin}/skipped`, { pre: 'pm.execution.skipRequest();', test: '' }));

    await openWorkspace();
    await page.getByRole('treeitem').filter({ hasText: 'Drafts' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Run collection', exact: true }).click();
    const runner = page.getByRole('dialog', { name: 'Drafts' });
    await runner.getByRole('button', { name: 'Run 3 requests' }).click();
    await runner.getByRole('button', { name: 'Export results' }).waitFor();
    const counts = await runner.locator('.rn-counts span').allTextContents();
    assert.deepEqual(counts.slice(0, 4), ['1 sent', '0 passed', '0 failed', '1 errors']);
    // The hint follows its label on the same line.
    const [label, hint] = await runner
      .getByText('CSV or JSON, one iteration per row')
      .evaluate((h) => [h.parentElement.getClientRects()[0].top, h.getClientRects()[0].top]);
    assert.ok(Math.abs(hint - label) < 2, `the hint is on its label's line (${label}, ${hint})`);
    await runner.getByRole('button', { name: 'Close' }).click();
  });

  it('stops a run during its delay at once', async () => {
    await openWorkspace();
    await page.getByRole('treeitem').filter({ hasText: 'Checkout' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Run collection', exact: true }).click();
    const runner = page.getByRole('dialog', { name: 'Checkout' });
    await runner.getByLabel('Iterations').fill('250');
    await runner.getByLabel('Iterations').press('Tab');
    await expectSoon(() => runner.getByLabel('Iterations').inputValue(), '100');
    await runner.getByLabel('Delay between requests').fill('12345');
    await runner.getByLabel('Delay between requests').press('Tab');
    await expectSoon(() => runner.getByLabel('Delay between requests').inputValue(), '10000');
    await runner.getByRole('button', { name: 'Run 2 requests × 100' }).click();
    await runner.getByText('1 sent').waitFor();
    const started = Date.now();
    await runner.getByRole('button', { name: 'Stop' }).click();
    await runner.getByText('Run stopped.').waitFor({ timeout: 5000 });
    assert.ok(Date.now() - started < 5000, 'the 10 s wait ended at the stop');
    assert.equal(await runner.getByText('1 sent').isVisible(), true);
    await runner.getByRole('button', { name: 'Close' }).click();
  });
});
