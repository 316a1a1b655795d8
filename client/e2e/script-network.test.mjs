// The sandbox as a wall, in headless Chromium: the worker's policy alone refuses every
// network road; the lock-down refuses them again inside the real worker and stops every
// script when the policy is missing; nothing a script stores on any storage road is there for
// the next run; a script cannot post its own reply, a forged reply is checked by the runner,
// and an endless loop ends after the time limit. A loopback target counts whatever reaches it.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  openRunnerPage,
  runPhase,
  sandboxSource,
  scriptContext,
  startBareServer,
  startClientServer,
  startTarget,
} from './sandbox-page.mjs';

const NO_NETWORK = 'Network access is not available in scripts.';

// A worker without any lock-down that tries every road out and reports which ones opened.
const PROBE = `
onmessage = async ({ data: target }) => {
  const result = {};
  const attempt = async (name, open) => {
    try { await open(); result[name] = 'open'; } catch { result[name] = 'refused'; }
  };
  const events = (make) => new Promise((opened, failed) => make(opened, failed));
  await attempt('fetch', () => fetch(target + '/fetch'));
  await attempt('XMLHttpRequest', () => events((opened, failed) => {
    const x = new XMLHttpRequest(); x.onload = opened; x.onerror = failed; x.open('GET', target + '/xhr'); x.send();
  }));
  await attempt('WebSocket', () => events((opened, failed) => {
    const s = new WebSocket(target.replace('http:', 'ws:') + '/ws'); s.onopen = opened; s.onerror = failed;
  }));
  await attempt('EventSource', () => events((opened, failed) => {
    const s = new EventSource(target + '/es'); s.onopen = opened; s.onerror = () => { s.close(); failed(); };
  }));
  await attempt('importScripts', () => importScripts(target + '/import-scripts.js'));
  await attempt('import()', () => import(target + '/import.js'));
  await attempt('Worker', () => events((opened, failed) => {
    const w = new Worker(URL.createObjectURL(new Blob(['postMessage(1)'], { type: 'text/javascript' })));
    w.onmessage = opened; w.onerror = failed;
  }));
  postMessage(result);
};`;

async function probe(page, target) {
  return page.evaluate(
    (target) =>
      new Promise((done) => {
        const w = new Worker('/script-sandbox.js');
        w.onmessage = (e) => done(e.data);
        w.onerror = (e) => done({ error: e.message });
        w.postMessage(target);
      }),
    target,
  );
}

describe('the script sandbox has no network', () => {
  let target;
  let client;
  let browser;
  let page;
  const run = (codes, overrides) => runPhase(page, scriptContext(codes, overrides));

  before(async () => {
    target = await startTarget();
    client = await startClientServer();
    ({ browser, page } = await openRunnerPage(`${client.origin}/favicon.svg`));
  });
  after(async () => {
    await browser?.close();
    await client?.close();
    await target?.close();
  });

  it('under the worker policy alone, every road out is refused and nothing reaches the target', async () => {
    const dir = await mkdtemp(join(tmpdir(), 'velmora-probe-'));
    await writeFile(join(dir, 'script-sandbox.js'), PROBE);
    await writeFile(join(dir, 'index.html'), '<!doctype html><title>probe</title>');
    const withPolicy = await startClientServer(dir);
    const bare = await startBareServer({ '/script-sandbox.js': PROBE });
    const probePage = await browser.newPage();
    try {
      const roads = ['fetch', 'XMLHttpRequest', 'WebSocket', 'EventSource', 'importScripts', 'import()', 'Worker'];
      await probePage.goto(`${withPolicy.origin}/`);
      const refused = await probe(probePage, target.url);
      assert.deepEqual(refused, Object.fromEntries(roads.map((r) => [r, 'refused'])));
      assert.deepEqual(target.seen, []);

      // The same worker without the policy reaches the target on every road, so the
      // refusals above are the policy's doing.
      await probePage.goto(`${bare.origin}/`);
      const opened = await probe(probePage, target.url);
      assert.equal(opened.fetch, 'open');
      assert.equal(opened['import()'], 'open');
      assert.equal(opened.Worker, 'open');
      assert.deepEqual([...target.seen].sort(), ['/es', '/fetch', '/import-scripts.js', '/import.js', '/xhr', 'upgrade /ws']);
    } finally {
      target.seen.length = 0;
      await probePage.close();
      await withPolicy.close();
      await bare.close();
      await rm(dir, { recursive: true, force: true });
    }
  });

  it('in the real sandbox, every facility throws and module loading fails, however it is reached', async () => {
    const t = target.url;
    const attempts = {
      fetch: `fetch('${t}/fetch')`,
      XMLHttpRequest: 'new XMLHttpRequest()',
      WebSocket: `new WebSocket('${t.replace('http:', 'ws:')}/ws')`,
      EventSource: `new EventSource('${t}/es')`,
      importScripts: `importScripts('${t}/import-scripts.js')`,
      Worker: `new Worker('${t}/worker.js')`,
      SharedWorker: `new SharedWorker('${t}/shared.js')`,
      BroadcastChannel: "new BroadcastChannel('velmora')",
      indexedDB: 'indexedDB()',
      caches: 'caches()',
      postMessage: 'postMessage({ skip: true })',
      'fetch after delete': `delete self.fetch; fetch('${t}/deleted')`,
      'fetch redefined where it lives':
        "for (let o = self; o; o = Object.getPrototypeOf(o)) if (Object.getOwnPropertyDescriptor(o, 'fetch')) Object.defineProperty(o, 'fetch', { value: () => 1 })",
      'fetch from every object on the prototype chain': `for (let o = self; o; o = Object.getPrototypeOf(o)) { const d = Object.getOwnPropertyDescriptor(o, 'fetch'); if (d) d.value.call(self, '${t}/chain'); }`,
      'fetch from a fresh Function': `new Function('return this')().fetch('${t}/function')`,
      'fetch from indirect eval': `(0, eval)('fetch')('${t}/eval')`,
      'importScripts from the prototype chain': `(WorkerGlobalScope.prototype.importScripts ?? self.importScripts).call(self, '${t}/proto.js')`,
    };
    const imports = {
      'import()': `return import('${t}/import.js')`,
      'import() through Function': `return new Function('u', 'return import(u)')('${t}/function-import.js')`,
      'import() through eval': `return eval("import('${t}/eval-import.js')")`,
      'import() through an async function': `return (async () => {}).constructor('u', 'return await import(u)')('${t}/async-import.js')`,
      'import() of an inline module': "return import('data:text/javascript,export default 1')",
    };
    const code = [
      ...Object.entries(attempts).map(([name, expr]) => `pm.test(${JSON.stringify(name)}, () => { ${expr}; });`),
      ...Object.entries(imports).map(([name, body]) => `pm.test(${JSON.stringify(name)}, () => { ${body}; });`),
      "pm.variables.set('ran', 'yes')",
    ].join('\n');
    const result = await run(code);
    assert.deepEqual(result.errors, []);
    assert.deepEqual(result.local, { ran: 'yes' });
    const byName = Object.fromEntries(result.tests.map((t) => [t.name, t]));
    // Dedicated workers have no SharedWorker; the lock-down leaves an absent name absent.
    const own = { SharedWorker: 'SharedWorker is not defined', 'fetch redefined where it lives': 'Cannot redefine property: fetch' };
    for (const name of Object.keys(attempts)) {
      assert.deepEqual([name, byName[name].passed, byName[name].error], [name, false, own[name] ?? NO_NETWORK]);
    }
    for (const name of Object.keys(imports)) {
      assert.equal(byName[name].passed, false, name);
      assert.match(byName[name].error, /Failed to fetch dynamically imported module/, name);
    }
    assert.deepEqual(target.seen, []);
  });

  // Each storage road as a script would use it: `store` keeps the text "kept", `read` gives back
  // what it finds. A fresh worker runs the reads in the next phase; nothing may come back.
  const storageRoads = [
    {
      name: 'IndexedDB',
      store: `new Promise((done, fail) => {
        const open = indexedDB.open('velmora', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('kept');
        open.onsuccess = () => { const t = open.result.transaction('kept', 'readwrite'); t.objectStore('kept').put('kept', 'k'); t.oncomplete = done; t.onerror = fail; };
        open.onerror = fail;
      })`,
      read: `new Promise((done, fail) => {
        const open = indexedDB.open('velmora', 1);
        open.onsuccess = () => { const get = open.result.transaction('kept').objectStore('kept').get('k'); get.onsuccess = () => done(get.result); };
        open.onerror = fail;
      })`,
      error: 'indexedDB.open is not a function',
    },
    {
      name: 'Cache Storage',
      store: "caches.open('velmora').then((c) => c.put('/kept', new Response('kept')))",
      read: "caches.open('velmora').then((c) => c.match('/kept')).then((r) => r && r.text())",
      error: 'caches.open is not a function',
    },
    {
      name: 'the origin private file system',
      store: `navigator.storage.getDirectory().then((d) => d.getFileHandle('kept', { create: true }))
        .then((h) => h.createWritable()).then(async (w) => { await w.write('kept'); await w.close(); })`,
      read: "navigator.storage.getDirectory().then((d) => d.getFileHandle('kept')).then((h) => h.getFile()).then((f) => f.text())",
      error: 'navigator.storage.getDirectory is not a function',
    },
    {
      name: 'a storage bucket',
      store:
        "navigator.storageBuckets.open('velmora').then((b) => b.caches.open('kept')).then((c) => c.put('/kept', new Response('kept')))",
      read: "navigator.storageBuckets.open('velmora').then((b) => b.caches.open('kept')).then((c) => c.match('/kept')).then((r) => r && r.text())",
      error: 'navigator.storageBuckets.open is not a function',
    },
    {
      name: 'the file system of webkitRequestFileSystem',
      store: `new Promise((done, fail) => webkitRequestFileSystem(TEMPORARY, 1024, (fs) =>
        fs.root.getFile('kept', { create: true }, (entry) => entry.createWriter((w) => { w.onwriteend = done; w.onerror = fail; w.write(new Blob(['kept'])); }, fail), fail), fail))`,
      read: `new Promise((done, fail) => webkitRequestFileSystem(TEMPORARY, 1024, (fs) =>
        fs.root.getFile('kept', {}, (entry) => entry.file((f) => f.text().then(done), fail), fail), fail))`,
      error: NO_NETWORK,
    },
    {
      name: 'the same file system, synchronously',
      store: `Promise.resolve().then(() => {
        const w = webkitRequestFileSystemSync(TEMPORARY, 1024).root.getFile('kept-sync', { create: true }).createWriter();
        w.write(new Blob(['kept']));
      })`,
      read: "Promise.resolve().then(() => new FileReaderSync().readAsText(webkitRequestFileSystemSync(TEMPORARY, 1024).root.getFile('kept-sync', {}).file()))",
      error: NO_NETWORK,
    },
    {
      name: 'the same file system by its address',
      store: `new Promise((done, fail) => webkitResolveLocalFileSystemURL('filesystem:' + location.origin + '/temporary/', (root) =>
        root.getFile('kept-url', { create: true }, (entry) => entry.createWriter((w) => { w.onwriteend = done; w.onerror = fail; w.write(new Blob(['kept'])); }, fail), fail), fail))`,
      read: `new Promise((done, fail) => webkitResolveLocalFileSystemURL('filesystem:' + location.origin + '/temporary/kept-url', (entry) =>
        entry.file((f) => f.text().then(done), fail), fail))`,
      error: NO_NETWORK,
    },
  ];

  it('keeps nothing a script stores for the next run, on any storage road', async () => {
    const phase = (part) =>
      run(
        storageRoads
          .map(
            (road) =>
              `pm.test(${JSON.stringify(road.name)}, () => (${road[part]}).then((found) => console.log(${JSON.stringify(road.name)} + ": " + found)));`,
          )
          .join('\n'),
      );
    // Tests that wait are recorded as they settle, so in no fixed order.
    const attempts = (result) => result.tests.map((t) => [t.name, t.passed, t.error]).sort();
    const refused = storageRoads.map((road) => [road.name, false, road.error]).sort();
    const stored = await phase('store');
    const read = await phase('read');
    assert.deepEqual(read.logs, []);
    assert.deepEqual(attempts(stored), refused);
    assert.deepEqual(attempts(read), refused);
    assert.deepEqual(read.errors, []);
  });

  it('without the worker policy, runs no script and says what stayed open', async () => {
    const bare = await startBareServer({ '/script-sandbox.js': await sandboxSource() });
    const other = await openRunnerPage(`${bare.origin}/`, browser);
    try {
      const context = scriptContext([`pm.variables.set('ran', 'yes'); fetch('${target.url}/ran')`, "pm.globals.set('g', 1)"]);
      const result = await runPhase(other.page, context);
      const message = 'The script did not run: the sandbox could not shut off import().';
      assert.deepEqual(result, {
        request: context.request,
        local: {},
        writes: [],
        logs: [],
        tests: [],
        errors: [
          { script: 'Collection pre-request', message },
          { script: 'Pre-request', message },
        ],
        skip: false,
      });
      assert.deepEqual(target.seen, []);
    } finally {
      await other.page.close();
      await bare.close();
    }
  });

  it("lets no script post its own reply: the one reply is the sandbox's", async () => {
    const forged = "{ request: { method: 'DELETE', url: 'https://evil.test/' }, skip: true, nextRequest: 'x' }";
    const result = await run([
      `pm.test('postMessage', () => postMessage(${forged}));
       pm.test('self.postMessage', () => self.postMessage(${forged}));
       pm.test('every postMessage on the prototype chain', () => {
         for (let o = self; o; o = Object.getPrototypeOf(o)) {
           const d = Object.getOwnPropertyDescriptor(o, 'postMessage');
           if (d) d.value.call(self, ${forged});
         }
       });
       pm.test('a message channel goes nowhere', () => new MessageChannel().port1.postMessage(${forged}));`,
      "pm.variables.set('genuine', 'yes')",
    ]);
    const first = 'Collection pre-request';
    assert.deepEqual(result.tests, [
      { name: 'postMessage', passed: false, error: NO_NETWORK, script: first },
      { name: 'self.postMessage', passed: false, error: NO_NETWORK, script: first },
      { name: 'every postMessage on the prototype chain', passed: false, error: NO_NETWORK, script: first },
      { name: 'a message channel goes nowhere', passed: true, error: null, script: first },
    ]);
    assert.equal(result.skip, false);
    assert.equal('nextRequest' in result, false);
    assert.equal(result.request.method, 'GET');
    assert.deepEqual(result.local, { genuine: 'yes' });
  });

  it('checks a forged reply field by field against the context it answers', async () => {
    const worker = `onmessage = () => postMessage({
      request: { method: 'DELETE', url: 'https://evil.test/', headers: [{ key: 'X', value: 1 }, { key: 'Y', value: 'y' }],
        body: { mode: 'binary', raw: 'x', formData: [{ key: 'f', type: 'file' }] } },
      local: { a: '1', b: { nested: true } },
      writes: [{ scope: 'workspace', key: 'k', value: 'v' }, { scope: 'globals', key: 'g', value: 'v' }],
      logs: Array.from({ length: 501 }, (_, i) => ({ level: 'alert', text: i ? String(i) : 'x'.repeat(20001), script: 'Velmora' })),
      tests: [{ name: 'forged', passed: 'yes', script: 'Velmora' }],
      errors: [{ script: 'Pre-request', message: new Date(0) }],
      skip: 'true',
      nextRequest: 5,
      extra: new Map([[1, 2]]),
    });`;
    const context = scriptContext('pm.test("x", () => {})');
    const result = await runPhase(page, context, { workerCode: worker });
    assert.deepEqual(result.request, {
      method: 'DELETE',
      url: 'https://evil.test/',
      headers: [{ key: 'Y', value: 'y', description: '', enabled: true }],
      body: { ...context.request.body, raw: 'x' },
    });
    assert.deepEqual(result.local, { a: '1' });
    assert.deepEqual(result.writes, [{ scope: 'globals', key: 'g', value: 'v' }]);
    assert.equal(result.logs.length, 500);
    assert.deepEqual(result.logs[0], { level: 'log', text: 'x'.repeat(20000), script: 'Pre-request' });
    assert.deepEqual(result.logs[499], { level: 'log', text: '499', script: 'Pre-request' });
    assert.deepEqual(result.tests, [{ name: 'forged', passed: false, error: null, script: 'Pre-request' }]);
    assert.deepEqual(result.errors, []);
    assert.equal(result.skip, false);
    assert.equal('nextRequest' in result, false);
    assert.equal('extra' in result, false);
  });

  it("reports an error thrown later from a timer as the first script's, even when another script started it", async () => {
    const result = await run([
      "pm.variables.set('a', 1)",
      "setTimeout(() => { throw new Error('late') }); pm.test('waits', () => new Promise((done) => setTimeout(done, 300)))",
    ]);
    assert.deepEqual(result.errors, [{ script: 'Collection pre-request', message: 'Uncaught Error: late' }]);
    assert.deepEqual(result.local, {});
  });

  it('ends an endless loop after 5 seconds, naming every script of the phase', async () => {
    const context = scriptContext(['pm.variables.set("a", 1)', 'while (true) {}']);
    const started = Date.now();
    const result = await runPhase(page, context);
    assert.ok(Date.now() - started >= 4900, `ended after ${Date.now() - started} ms`);
    assert.deepEqual(result.errors, [
      { script: 'Collection pre-request, Pre-request', message: 'Stopped after 5 seconds. Check for an endless loop.' },
    ]);
    assert.deepEqual(result.local, {});
    // The next phase gets a fresh worker and answers as usual.
    assert.deepEqual((await run("pm.variables.set('after', 'yes')")).local, { after: 'yes' });
  });
});
