// Send from the request builder in real Chromium on the component page, to a real loopback
// target server, through the workbench's real states, run pipeline, route choice, senders and
// sandbox worker; the backend actions are answered by this test. "This computer": the desktop
// program's send_http is played by the test (a plain HTTP client in Node), with scripts before
// and after, their variable writes saved before the request is prepared, history written and
// the outcome shown; Cancel while the request is out. "Cloud": a form-data file goes to
// request_send as multipart with its payload part.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startAgent } from './agent.mjs';
import { openComponentPage } from './component-page.mjs';
import { shoot } from './harness.mjs';

const API = 'http://127.0.0.1:8000/api';
// The local agent allows the development server's origin.
const DEV_PORT = 4200;

/** A loopback target that echoes each request as JSON; /slow answers only when released. */
async function startTarget() {
  const seen = [];
  let release = () => {};
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const entry = { method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString('latin1') };
    seen.push(entry);
    if (req.url.startsWith('/slow')) await new Promise((done) => (release = done));
    res.writeHead(201, { 'Content-Type': 'application/json', 'X-Served-By': 'target' });
    res.end(JSON.stringify(entry));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    seen,
    release: () => release(),
    close: () => {
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}

/** What the desktop program's send_http does with an HttpRequest record, for this test's target. */
async function nativeSend(req) {
  const started = Date.now();
  let body;
  if (req.body.mode === 'text') body = req.body.content;
  else if (req.body.mode === 'form') body = new URLSearchParams(req.body.fields.map((f) => [f.key, f.value]));
  else if (req.body.mode === 'binary') body = Buffer.from(req.body.data_base64, 'base64');
  else if (req.body.mode === 'multipart') {
    body = new FormData();
    for (const p of req.body.parts) {
      if (p.data_base64 !== undefined) body.append(p.key, new Blob([Buffer.from(p.data_base64, 'base64')]), p.file_name);
      else body.append(p.key, p.value ?? '');
    }
  }
  const res = await fetch(req.url, { method: req.method, headers: req.headers.map((h) => [h.key, h.value]), body });
  const text = await res.text();
  return {
    status: res.status,
    status_text: res.statusText,
    headers: [...res.headers].map(([key, value]) => ({ key, value })),
    content_type: res.headers.get('content-type'),
    is_text: true,
    body: text,
    body_base64: null,
    size: Buffer.byteLength(text),
    truncated: false,
    time_ms: Date.now() - started,
    final_url: res.url,
    remote_ip: '127.0.0.1',
  };
}

const row = (key, value) => ({ key, value, description: '', enabled: true });
const emptyBody = () => ({ mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } });

const SCRIPTS = {
  collectionPre: "pm.variables.set('trace', 'abc-' + pm.info.eventName);",
  pre: [
    "pm.request.headers.add({ key: 'X-Trace', value: pm.variables.get('trace') });",
    "pm.request.method = 'put';",
    "pm.environment.set('lastRun', 'yes');",
  ].join('\n'),
  test: [
    "pm.test('created', () => pm.response.to.have.status(201));",
    "pm.test('the target saw the trace', () => pm.expect(pm.response.json().headers['x-trace']).to.equal('abc-prerequest'));",
    "console.log('amount', pm.environment.get('amount'));",
  ].join('\n'),
};

function item(id, name, url, scripts = { pre: '', test: '' }) {
  return {
    id,
    collection_id: 1,
    parent_id: null,
    type: 'request',
    name,
    method: 'POST',
    sort_order: id,
    version: 1,
    request: {
      method: 'POST',
      url,
      params: [],
      headers: [row('Content-Type', 'application/json')],
      auth: { type: 'none' },
      body: { ...emptyBody(), mode: 'raw', raw: '{"amount":{{amount}}}' },
      scripts,
    },
    description: '',
    examples: [],
    updated_by_name: null,
    updated_at: '',
  };
}

/** One workspace's backend as far as sending reaches it, resolving variables the way the backend does. */
function fakeBackend(target) {
  const items = new Map([
    [4, item(4, 'Create bill', '{{base}}/bills?trace={{trace}}', { pre: SCRIPTS.pre, test: SCRIPTS.test })],
    [5, item(5, 'Slow report', '{{base}}/slow')],
  ]);
  const env = { base: target.origin, amount: '12' };
  const posted = [];
  const resolve = (text, local) => text.replace(/\{\{\s*([^{}]+?)\s*\}\}/g, (whole, name) => local[name] ?? env[name] ?? whole);
  const prepare = ({ request, variables }) => ({
    method: request.method,
    url: resolve(request.url, variables),
    headers: request.headers.filter((h) => h.enabled !== false).map((h) => ({ key: h.key, value: resolve(h.value, variables) })),
    body: request.body.mode === 'raw' ? { mode: 'raw', content: resolve(request.body.raw, variables) } : { mode: request.body.mode },
    masked: false,
    curl_auth: '',
    unresolved: [],
    auth_error: null,
  });
  let historyId = 0;
  const answers = {
    collection_list: () => ({
      collections: [{ id: 1, name: 'Shop', forked_from_id: null, scripts: { pre: SCRIPTS.collectionPre, test: '' } }],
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
    request_usage: () => ({ today: historyId, limit: 500 }),
    environment_list: () => ({
      environments: [{ id: 3, name: 'Local', scope: 'environment', variable_count: 2 }],
      globals_id: 9,
      active_environment_id: 3,
    }),
    environment_resolved: () => ({
      variables: Object.entries(env).map(([key, value]) => ({ key, value, secret: false, source: 'environment' })),
    }),
    environment_script_values: ({ set }) => {
      Object.assign(env, set);
      return { added: Object.keys(set), skipped: [] };
    },
    collection_item_data: ({ id }) => items.get(id),
    request_prepare: prepare,
    request_history_store: (body) => {
      const p = prepare(body);
      return {
        sent: { method: p.method, url: p.url, headers: p.headers, body: p.body.content ?? null },
        history_id: ++historyId,
        usage: { today: historyId, limit: 500 },
      };
    },
  };
  return {
    posted,
    env,
    answers,
    async install(page) {
      await page.route(`${API}/**`, async (route) => {
        const action = new URL(route.request().url()).pathname.split('/').pop();
        const type = route.request().headers()['content-type'] ?? '';
        let body;
        if (type.startsWith('multipart/form-data')) {
          const form = await new Response(route.request().postDataBuffer(), { headers: { 'content-type': type } }).formData();
          body = { form };
        } else body = JSON.parse(route.request().postData() || '{}');
        posted.push({ action, body });
        const answer = answers[action];
        if (!answer) return route.fulfill({ status: 404, contentType: 'application/json', body: '{"message":"No such action."}' });
        await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ data: await answer(body) }) });
      });
    },
  };
}

const until = async (check, what) => {
  for (let i = 0; i < 200; i++) {
    if (await check()) return;
    await new Promise((done) => setTimeout(done, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
};

describe('sending from the request builder in the browser', () => {
  let target;
  let files;
  before(async () => {
    target = await startTarget();
    files = await mkdtemp(join(tmpdir(), 'velmora-send-'));
    await writeFile(join(files, 'invoice.pdf'), Buffer.from('%PDF-1.4 not really'));
  });
  after(async () => {
    await target?.close();
    await rm(files, { recursive: true, force: true });
  });

  describe('from this computer', () => {
    let harness;
    let page;
    let backend;
    const call = (name, ...args) => page.evaluate(({ name, args }) => window.velmoraHarness[name](...args), { name, args });
    before(async () => {
      harness = await openComponentPage(undefined, async (context) => {
        await context.exposeFunction('velmoraNativeSend', nativeSend);
        await context.addInitScript(() => {
          window.__VELMORA__ = {
            core: {
              invoke: (cmd, args) => (cmd === 'send_http' ? window.velmoraNativeSend(args.req) : Promise.reject('Unknown command.')),
            },
          };
        });
      });
      page = harness.page;
      backend = fakeBackend(target);
      await backend.install(page);
      await page.reload();
      await page.waitForFunction(() => window.velmoraHarness !== undefined);
      await call('init', 1, true);
    });
    after(async () => harness?.close());

    it('runs the scripts, saves their writes before preparing, sends natively, stores history and shows the outcome', async () => {
      assert.deepEqual(await call('route'), { label: 'Auto · This computer', note: '' });
      await call('open', 4);
      await page.getByRole('button', { name: 'Send' }).click();
      await page.locator('.rv-status', { hasText: '201' }).waitFor();

      const got = target.seen.at(-1);
      assert.equal(got.method, 'PUT');
      assert.equal(got.url, '/bills?trace=abc-prerequest');
      assert.equal(got.headers['x-trace'], 'abc-prerequest');
      assert.equal(got.body, '{"amount":12}');

      const actions = backend.posted.map((p) => p.action);
      const from = actions.indexOf('environment_script_values');
      assert.deepEqual(actions.slice(from, from + 4), [
        'environment_script_values',
        'environment_resolved',
        'request_prepare',
        'request_history_store',
      ]);
      assert.deepEqual(backend.posted[from].body, { workspace_id: 1, environment_id: 3, set: { lastRun: 'yes' }, unset: [] });
      const prepare = backend.posted.find((p) => p.action === 'request_prepare').body;
      assert.deepEqual(
        [prepare.item_id, prepare.variables, prepare.environment_id, prepare.request.method],
        [4, { trace: 'abc-prerequest' }, 3, 'PUT'],
      );
      const history = backend.posted.find((p) => p.action === 'request_history_store').body;
      assert.deepEqual(
        [history.via, history.response.status, history.response.headers.find((h) => h.key === 'x-served-by')?.value, history.error],
        ['desktop', 201, 'target', null],
      );
      // The draft is as the user left it.
      assert.equal((await call('draft')).request.method, 'POST');

      await page.getByRole('navigation', { name: 'Response sections' }).getByRole('button', { name: /Tests/ }).click();
      // The section draws after the click; reading the pills at once raced it on a busy machine.
      await page.locator('.rt-pill').nth(1).waitFor();
      assert.deepEqual(await page.locator('.rt-pill').allTextContents(), ['PASS', 'PASS']);
      await shoot(page, 'send-desktop-tests');
    });

    it('cancelled while the request is out, keeps the previous response; the send still ends in history', async () => {
      await call('open', 5);
      await page.getByRole('button', { name: 'Send' }).click();
      await until(() => target.seen.some((s) => s.url === '/slow'), 'the slow request');
      await page.getByRole('button', { name: 'Cancel' }).click();
      await page.locator('.vl-toast', { hasText: 'Request cancelled.' }).waitFor();
      await page.getByRole('button', { name: 'Send' }).waitFor();
      const stored = backend.posted.filter((p) => p.action === 'request_history_store').length;
      target.release();
      await until(() => backend.posted.filter((p) => p.action === 'request_history_store').length === stored + 1, 'the history entry');
      await page.waitForTimeout(100);
      assert.equal(await page.locator('.rv-status').count(), 0);
    });
  });

  describe('through the local agent', () => {
    let agent;
    let harness;
    let page;
    let backend;
    const call = (name, ...args) => page.evaluate(({ name, args }) => window.velmoraHarness[name](...args), { name, args });
    const scratch = (url) =>
      call('newScratch', {
        method: 'GET',
        url,
        params: [],
        headers: [row('Accept', 'application/json')],
        auth: { type: 'none' },
        body: emptyBody(),
        scripts: { pre: '', test: '' },
      });
    before(async () => {
      agent = await startAgent();
      harness = await openComponentPage(undefined, undefined, { port: DEV_PORT });
      page = harness.page;
      backend = fakeBackend(target);
      backend.answers.request_send = ({ request }) => ({
        response: null,
        error: { code: 'blocked_network', message: 'Not from here.' },
        sent: { method: request.method, url: request.url, headers: [], body: null },
        history_id: 0,
        usage: { today: 1, limit: 500 },
      });
      await backend.install(page);
      await page.reload();
      await page.waitForFunction(() => window.velmoraHarness !== undefined);
      await call('init', 1, true);
    });
    after(async () => {
      await harness?.close();
      await agent?.stop();
    });

    it('sends private addresses through the agent and the rest from the cloud, with the note for each', async () => {
      await until(async () => (await call('route')).label === 'Auto · Cloud + local agent', 'the agent probe');
      await scratch('{{base}}/through-agent');
      await page.getByRole('button', { name: 'Send' }).click();
      await page.locator('.rv-status', { hasText: '201' }).waitFor();
      assert.equal(target.seen.at(-1).url, '/through-agent');
      const history = backend.posted.findLast((p) => p.action === 'request_history_store').body;
      assert.deepEqual([history.via, history.response.status], ['agent', 201]);
      assert.deepEqual(await call('route'), { label: 'Auto · Cloud + local agent', note: '' });

      // A public address: prepared once, then sent by the backend, with no note.
      const before = backend.posted.length;
      await scratch('https://example.com/public');
      await page.getByRole('button', { name: 'Send' }).click();
      await page.getByText('Not from here.').waitFor();
      assert.deepEqual(
        backend.posted
          .slice(before)
          .map((p) => p.action)
          .filter((a) => a.startsWith('request_')),
        ['request_prepare', 'request_send'],
      );
      assert.deepEqual(await call('route'), { label: 'Auto · Cloud + local agent', note: '' });

      // Secrets hidden from this user: the cloud sends it, and the note says why.
      const prepare = backend.answers.request_prepare;
      backend.answers.request_prepare = (body) => ({ ...prepare(body), masked: true });
      await scratch('{{base}}/secret');
      await page.getByRole('button', { name: 'Send' }).click();
      await until(async () => (await call('route')).note !== '', 'the note');
      assert.deepEqual(await call('route'), {
        label: 'Auto · Cloud + local agent',
        note: 'Sent from the cloud: secret values are hidden from viewers.',
      });
      assert.equal(
        target.seen.some((s) => s.url === '/secret'),
        false,
      );
      backend.answers.request_prepare = prepare;
    });

    it('once the agent is gone, a send to a private address ends with a sentence, not the browser text', async () => {
      await agent.stop();
      await scratch('{{base}}/agent-gone');
      await page.getByRole('button', { name: 'Send' }).click();
      await page.getByText('The agent did not answer.').waitFor();
      assert.equal(await page.getByText('Failed to fetch').count(), 0);
      const history = backend.posted.findLast((p) => p.action === 'request_history_store').body;
      assert.deepEqual([history.via, history.error], ['agent', { message: 'The agent did not answer.' }]);
    });
  });

  describe('from the cloud', () => {
    let harness;
    let page;
    let backend;
    const call = (name, ...args) => page.evaluate(({ name, args }) => window.velmoraHarness[name](...args), { name, args });
    before(async () => {
      harness = await openComponentPage();
      page = harness.page;
      backend = fakeBackend(target);
      // The backend sends what it was given to the target and answers with the outcome.
      backend.answers.request_send = async ({ form }) => {
        const payload = JSON.parse(form.get('payload'));
        const file = form.get('file_1');
        const body = new FormData();
        body.append('note', payload.request.body.formData[0].value);
        body.append('doc', file, file.name);
        const res = await fetch(payload.request.url, { method: payload.request.method, body });
        const text = await res.text();
        const response = {
          status: res.status,
          status_text: res.statusText,
          headers: [...res.headers].map(([key, value]) => ({ key, value })),
          cookies: [],
          content_type: res.headers.get('content-type'),
          is_text: true,
          body: text,
          body_base64: null,
          size: text.length,
          body_size: text.length,
          truncated: false,
          time_ms: 3,
          timings: { dns_ms: 0, connect_ms: 1, tls_ms: 0, ttfb_ms: 2 },
          remote_ip: '127.0.0.1',
          final_url: payload.request.url,
          redirects: [],
        };
        return {
          response,
          error: null,
          sent: { method: 'POST', url: payload.request.url, headers: [], body: null },
          history_id: 77,
          usage: { today: 9, limit: 500 },
        };
      };
      await backend.install(page);
      await page.reload();
      await page.waitForFunction(() => window.velmoraHarness !== undefined);
      await call('init', 1, true);
    });
    after(async () => harness?.close());

    it('sends a form-data file as multipart with the payload first, and shows the outcome', async () => {
      await until(async () => (await call('route')).label === 'Auto · Cloud', 'the failed agent probe');
      await call('newScratch', {
        method: 'POST',
        url: `${target.origin}/upload`,
        params: [],
        headers: [],
        auth: { type: 'none' },
        body: { ...emptyBody(), mode: 'form-data', formData: [row('note', 'March'), { ...row('doc', ''), type: 'file' }] },
        scripts: { pre: '', test: '' },
      });
      await page.getByRole('navigation', { name: 'Request sections' }).getByRole('button', { name: /Body/ }).click();
      await page.getByLabel('File for doc').setInputFiles(join(files, 'invoice.pdf'));
      await page.getByRole('button', { name: 'Send' }).click();
      await page.locator('.rv-status', { hasText: '201' }).waitFor();

      const sent = backend.posted.find((p) => p.action === 'request_send').body.form;
      assert.deepEqual([...sent.keys()], ['payload', 'file_1']);
      const payload = JSON.parse(sent.get('payload'));
      assert.deepEqual([payload.workspace_id, payload.item_id, payload.environment_id, payload.variables], [1, null, 3, {}]);
      // The browser's interception hands file parts over by name and type; their bytes go
      // out with the real request only.
      assert.deepEqual([sent.get('file_1').name, sent.get('file_1').type], ['invoice.pdf', 'application/pdf']);
      const got = target.seen.at(-1);
      assert.equal(got.url, '/upload');
      assert.match(got.body, /filename="invoice.pdf"/);
      assert.equal(
        backend.posted.some((p) => p.action === 'request_prepare'),
        false,
      );
      await shoot(page, 'send-cloud-multipart');
    });
  });
});
