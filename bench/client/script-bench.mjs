#!/usr/bin/env node
// One post-response script phase through the script runner in a fresh sandbox worker,
// against the round trip of an empty worker that answers the same message at once, in
// headless Chromium; both workers are served by scripts/serve-client.mjs from one folder, a
// scratch folder removed at the end. With --check it serves them and opens the page, then stops.
//
//   node bench/client/script-bench.mjs [--check] [dist=client/dist/client/browser] [runs=200]
import { copyFile, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openRunnerPage, scriptContext, startClientServer } from '../../client/e2e/sandbox-page.mjs';
import { benchArgs, setUpDone } from './bench-args.mjs';
import { scratchFolder } from './scratch.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { check, values } = benchArgs([
  { name: 'dist', kind: 'path' },
  { name: 'runs', fallback: 200 },
]);
const dist = resolve(values.dist ?? join(repo, 'client/dist/client/browser'));
const { runs } = values;

// A typical post-response phase: the editor's test snippets and a saved token.
const SCRIPT = `pm.test('Status code is 200', () => {
  pm.response.to.have.status(200);
});
pm.test('Returns the bill number', () => {
  const body = pm.response.json();
  pm.expect(body).to.have.property('bill_no');
});
pm.test('Content-Type is JSON', () => {
  pm.response.to.have.header('Content-Type');
  pm.expect(pm.response.headers.get('Content-Type')).to.include('application/json');
});
const body = pm.response.json();
pm.environment.set('token', body.token);
console.log('Value:', pm.variables.get('token'));`;

const context = scriptContext(SCRIPT, {
  phase: 'test',
  response: {
    code: 200,
    status: 'OK',
    headers: [{ key: 'Content-Type', value: 'application/json' }],
    body: JSON.stringify({ bill_no: 'B-7', token: 't-1', items: Array.from({ length: 20 }, (_, id) => ({ id })) }),
    time: 12,
    size: 600,
  },
});

const folder = scratchFolder('velmora-script-bench-');
await copyFile(join(dist, 'script-sandbox.js'), join(folder, 'script-sandbox.js'));
await writeFile(join(folder, 'empty-worker.js'), 'onmessage = (e) => postMessage(e.data);\n');
await writeFile(join(folder, 'index.html'), '<!doctype html><title>bench</title>');
const server = await startClientServer(folder);
const { browser, page } = await openRunnerPage(`${server.origin}/`);
if (check) {
  await browser.close();
  await server.close();
  setUpDone();
  process.exit(0);
}

const times = await page.evaluate(
  async ({ context, runs }) => {
    const { runScriptPhase } = globalThis.velmoraScripts;
    const empty = () =>
      new Promise((done) => {
        const w = new Worker('/empty-worker.js');
        w.onmessage = () => {
          w.terminate();
          done();
        };
        w.postMessage(JSON.parse(JSON.stringify(context)));
      });
    const phase = async () => {
      const result = await runScriptPhase(context, { startWorker: () => new Worker('/script-sandbox.js'), timeoutMs: 5000 });
      if (result.errors.length || result.tests.some((t) => !t.passed)) throw new Error(JSON.stringify(result.errors));
    };
    const timed = async (fn) => {
      const t0 = performance.now();
      await fn();
      return performance.now() - t0;
    };
    const out = { empty: [], phase: [] };
    for (let i = 0; i < 20; i++) {
      await empty();
      await phase();
    }
    // The two take turns so that a busy machine weighs on both alike.
    for (let i = 0; i < runs; i++) {
      out.empty.push(await timed(empty));
      out.phase.push(await timed(phase));
    }
    return out;
  },
  { context, runs },
);
await browser.close();
await server.close();

const at = (list, q) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * q))];
const ms = (n) => `${n.toFixed(2)} ms`;
console.log(`${runs} runs each, fresh worker per run\n`);
console.log('| run | p50 | p90 |\n|---|---|---|');
console.log(`| empty worker round trip | ${ms(at(times.empty, 0.5))} | ${ms(at(times.empty, 0.9))} |`);
console.log(`| post-response phase (3 tests, 1 write, 1 log) | ${ms(at(times.phase, 0.5))} | ${ms(at(times.phase, 0.9))} |`);
console.log(`\nratio at p50: ${(at(times.phase, 0.5) / at(times.empty, 0.5)).toFixed(2)}x (goal <= 1.5x)`);
