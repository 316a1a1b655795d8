// The request builder in real Chromium on the component page, over the workbench's real states
// whose backend actions this test answers itself (collections, items and environments of one
// workspace): every body mode, variables highlighted with their values on hover, params and
// URL in step, save and reopen, a viewer's read-only tab that still offers Send, and a
// scratch tab the viewer can edit. Screenshots at 1440×900 and 1024×700.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openComponentPage } from './component-page.mjs';
import { expectSoon, shoot } from './harness.mjs';

const API = 'http://127.0.0.1:8000/api';
const VIEWPORTS = [
  { width: 1440, height: 900 },
  { width: 1024, height: 700 },
];

const emptyBody = () => ({ mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } });
const savedItem = () => ({
  id: 7,
  collection_id: 1,
  parent_id: null,
  type: 'request',
  name: 'Create bill',
  method: 'POST',
  sort_order: 0,
  version: 3,
  request: {
    method: 'POST',
    url: '{{baseUrl}}/bills?branch=7',
    params: [{ key: 'branch', value: '7', description: '', enabled: true }],
    headers: [{ key: 'Accept', value: 'application/json', description: '', enabled: true }],
    auth: { type: 'inherit' },
    body: { ...emptyBody(), mode: 'raw', raw: '{"total":12.50}' },
    scripts: { pre: '', test: '' },
  },
  description: 'Creates a **bill**.',
  examples: [{ id: 4, name: 'Created', status: 201, content_type: 'application/json', headers: [], body: '{}' }],
  updated_by_name: 'Ada',
  updated_at: '2026-12-01 10:00:00',
});

// One workspace's backend, as far as the builder reaches it through the states.
function fakeBackend() {
  const items = new Map([[7, savedItem()]]);
  const posted = [];
  const answers = {
    collection_list: () => ({
      collections: [],
      items: [...items.values()].map((i) => ({
        id: i.id,
        collection_id: i.collection_id,
        parent_id: i.parent_id,
        type: i.type,
        name: i.name,
        method: i.method,
        sort_order: i.sort_order,
        version: i.version,
      })),
    }),
    request_usage: () => ({ today: 0, limit: null }),
    environment_list: () => ({
      environments: [{ id: 5, name: 'Staging', scope: 'environment', variable_count: 2 }],
      globals_id: null,
      active_environment_id: 5,
    }),
    environment_resolved: () => ({
      variables: [
        { key: 'baseUrl', value: 'https://staging.api.test', secret: false, source: 'environment' },
        { key: 'token', value: 'very-secret', secret: true, source: 'environment' },
      ],
    }),
    collection_item_data: ({ id }) => items.get(id),
    collection_item_store: (body) => {
      const next = {
        ...items.get(body.id),
        name: body.name,
        request: body.request,
        description: body.description,
        version: body.version + 1,
      };
      items.set(body.id, next);
      return next;
    },
  };
  return {
    items,
    posted,
    async install(page) {
      await page.route(`${API}/**`, async (route) => {
        const action = new URL(route.request().url()).pathname.split('/').pop();
        const body = JSON.parse(route.request().postData() || '{}');
        posted.push(action);
        const answer = answers[action];
        if (!answer) return route.fulfill({ status: 404, contentType: 'application/json', body: '{"message":"No such action."}' });
        await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ data: answer(body) }) });
      });
    },
  };
}

describe('the request builder in the browser', () => {
  let harness;
  let page;
  let backend;
  let files;
  const call = (name, ...args) => page.evaluate(({ name, args }) => window.velmoraHarness[name](...args), { name, args });
  const draft = () => call('draft');
  const shots = async (name) => {
    for (const viewport of VIEWPORTS) {
      await page.setViewportSize(viewport);
      await shoot(page, `builder-${name}-${viewport.width}x${viewport.height}`);
    }
    await page.setViewportSize(VIEWPORTS[0]);
  };
  const section = (name) => page.getByRole('navigation', { name: 'Request sections' }).getByRole('button', { name });
  const editorIn = (scope) => page.locator(`${scope} .cm-content`);
  const start = async (canEdit) => {
    await page.reload();
    await page.waitForFunction(() => window.velmoraHarness !== undefined);
    await call('init', 1, canEdit);
  };

  before(async () => {
    harness = await openComponentPage();
    page = harness.page;
    backend = fakeBackend();
    await backend.install(page);
    files = await mkdtemp(join(tmpdir(), 'velmora-builder-'));
    await writeFile(join(files, 'logo.png'), 'not really a picture');
    await writeFile(join(files, 'payload.bin'), Buffer.from([0, 1, 2, 3]));
  });
  after(async () => {
    await harness?.close();
    await rm(files, { recursive: true, force: true });
  });

  it('builds a request in every body mode on a scratch tab, each mode keeping its contents', async () => {
    await start(true);
    await call('newScratch');
    await page.getByLabel('Request name').fill('Every body');
    await page.getByLabel('Method').selectOption('POST');
    await section('Body').click();
    await page.getByText('This request does not have a body.').waitFor();

    await page.getByRole('radio', { name: 'raw' }).check();
    await editorIn('app-builder-body').click();
    await page.keyboard.insertText('{"id":12345678901234567890,"price":1.50}');
    await page.getByRole('button', { name: 'Beautify' }).click();
    await editorIn('app-builder-body').filter({ hasText: '"price": 1.50' }).waitFor();
    await shots('body-raw');

    await page.getByRole('radio', { name: 'form-data' }).check();
    await page.getByLabel('Key 1').fill('note');
    await page.getByLabel('Value 1').fill('first');
    await page.getByLabel('Type 2').selectOption('file');
    await page.getByLabel('File for row 2').setInputFiles(join(files, 'logo.png'));
    await page.getByText('logo.png').waitFor();
    await shots('body-form-data');

    await page.getByRole('radio', { name: 'x-www-form-urlencoded' }).check();
    await page.getByLabel('Key 1').fill('grant_type');
    await page.getByLabel('Value 1').fill('client_credentials');

    await page.getByRole('radio', { name: 'binary' }).check();
    await page.getByLabel('File to send as the body').setInputFiles(join(files, 'payload.bin'));
    await page.getByText('payload.bin').waitFor();

    await page.getByRole('radio', { name: 'GraphQL' }).check();
    const [query, variables] = [page.locator('.bb-pane').nth(0), page.locator('.bb-pane').nth(1)];
    await query.locator('.cm-content').click();
    await page.keyboard.insertText('query { bill(id: $id) { total } }');
    await variables.locator('.cm-content').click();
    await page.keyboard.insertText('{"id":7}');
    await shots('body-graphql');

    await page.getByRole('radio', { name: 'raw' }).check();
    await editorIn('app-builder-body').filter({ hasText: '"id": 12345678901234567890' }).waitFor();

    const body = (await draft()).request.body;
    assert.deepEqual(body, {
      mode: 'raw',
      raw: '{\n  "id": 12345678901234567890,\n  "price": 1.50\n}',
      language: 'json',
      formData: [
        { key: 'note', value: 'first', description: '', enabled: true, type: 'text' },
        { key: '', value: 'logo.png', description: '', enabled: true, type: 'file' },
      ],
      urlencoded: [{ key: 'grant_type', value: 'client_credentials', description: '', enabled: true }],
      graphql: { query: 'query { bill(id: $id) { total } }', variables: '{"id":7}' },
    });
    assert.deepEqual((await call('files')).sort(), ['-1:binary', '-1:file_1']);
  });

  it('highlights variables with their values on hover and lists the undefined ones', async () => {
    await start(true);
    await call('newScratch');
    await page.getByLabel('Request URL').fill('{{baseUrl}}/users/{{id}}?t={{token}}');
    const known = page.locator('.url-var', { hasText: '{{baseUrl}}' });
    const unknown = page.locator('.url-var', { hasText: '{{id}}' });
    await known.waitFor();
    assert.equal(await known.evaluate((e) => e.classList.contains('url-var-unknown')), false);
    assert.equal(await unknown.evaluate((e) => e.classList.contains('url-var-unknown')), true);
    assert.equal(await page.locator('.rb-missing').innerText(), 'Not defined in Staging:\n{{id}}\nOpen environment');

    const hover = async (locator) => {
      const box = await locator.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      return page.getByRole('tooltip');
    };
    const tip = await hover(known);
    assert.equal(await tip.innerText(), '{{baseUrl}}\nhttps://staging.api.test\nFrom Staging');
    await shots('variables');
    assert.equal(await (await hover(unknown)).innerText(), '{{id}}\nNot defined in Staging.\nAdd it to the environment or Globals.');
    const secret = await hover(page.locator('.url-var', { hasText: '{{token}}' }));
    assert.equal(await secret.innerText(), '{{token}}\n••••••\nFrom Staging · secret');
    assert.equal(await page.content().then((html) => html.includes('very-secret')), false);
  });

  it('keeps the params and the URL in step both ways', async () => {
    await start(true);
    await call('newScratch');
    await page.getByLabel('Request URL').fill('https://api.test/bills?page=2&sort=date#top');
    await expectSoon(() => page.getByLabel('Key 1').inputValue(), 'page');
    assert.equal(await page.getByLabel('Value 2').inputValue(), 'date');
    assert.equal(await section('Params 2').count(), 1);
    await page.getByLabel('Value 1').fill('3');
    await page.getByLabel('Key 3').fill('q');
    await page.getByLabel('Value 3').fill('a&b');
    await expectSoon(() => page.getByLabel('Request URL').inputValue(), 'https://api.test/bills?page=3&sort=date&q=a%26b#top');
    await page.getByLabel('Enable sort').uncheck();
    await expectSoon(() => page.getByLabel('Request URL').inputValue(), 'https://api.test/bills?page=3&q=a%26b#top');
    const params = (await draft()).request.params;
    assert.deepEqual(
      params.map((p) => [p.key, p.value, p.enabled]),
      [
        ['page', '3', true],
        ['sort', 'date', false],
        ['q', 'a&b', true],
      ],
    );
    await shots('params');
  });

  it('saves a saved request and shows the saved version when it is opened again', async () => {
    await start(true);
    await call('open', 7);
    await page.getByLabel('Request name').waitFor();
    assert.equal(await page.locator('.rb-saved-by').innerText(), 'Saved v3 by Ada');
    const save = page.locator('.rb-save');
    assert.equal(await save.isDisabled(), true);
    await shots('saved-clean');
    await page.getByLabel('Request name').fill('Create a bill');
    await section('Headers 1').click();
    await page.getByLabel('Key 2').fill('X-Branch');
    await page.getByLabel('Value 2').fill('7');
    await expectSoon(() => save.isDisabled(), false);
    await shots('saved-dirty');
    await save.click();
    await page.locator('.vl-toast', { hasText: 'Saved.' }).waitFor();
    await page.locator('.rb-saved-by', { hasText: 'Saved v4 by Ada' }).waitFor();
    assert.equal(await save.isDisabled(), true);

    await start(true);
    await call('open', 7);
    await page.getByLabel('Request name').waitFor();
    assert.equal(await page.getByLabel('Request name').inputValue(), 'Create a bill');
    await section('Headers 2').click();
    // The table fills in once the saved request has arrived.
    await page.waitForFunction(() => document.querySelector('[aria-label="Key 2"]')?.value === 'X-Branch');
    await section('Docs •').click();
    await page.getByRole('tab', { name: 'Preview' }).click();
    assert.equal(await page.locator('.bd-preview .vl-md').innerHTML(), '<p>Creates a <strong>bill</strong>.</p>\n');
    await shots('docs');
  });

  it('gives a viewer a read-only saved request that still offers Send, and an editable scratch tab', async () => {
    await start(false);
    const postedBefore = backend.posted.length;
    await call('open', 7);
    await page.getByText('View only').waitFor();
    assert.equal(await page.locator('.rb-save').count(), 0);
    assert.equal(await page.getByLabel('Request name').getAttribute('readonly'), '');
    assert.equal(await page.getByLabel('Method').isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Send' }).isEnabled(), true);
    await section('Body •').click();
    assert.equal(await page.getByRole('radio', { name: 'raw' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Beautify' }).count(), 0);
    await shots('viewer');
    await section('Docs •').click();
    assert.equal(await page.getByRole('button', { name: 'Delete example Created' }).count(), 0);
    await page.getByRole('tab', { name: 'Source' }).waitFor();

    await call('newScratch');
    await page.getByText('Not saved').waitFor();
    await page.getByLabel('Request name').fill('Viewer ping');
    await page.getByLabel('Request URL').fill('https://api.test/ping');
    await page.getByLabel('Method').selectOption('HEAD');
    const mine = await draft();
    assert.deepEqual([mine.name, mine.request.method, mine.request.url], ['Viewer ping', 'HEAD', 'https://api.test/ping']);
    assert.equal(backend.posted.slice(postedBefore).includes('collection_item_store'), false);
  });
});
