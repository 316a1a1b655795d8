#!/usr/bin/env node
// The public documentation page's first paint against the sign-in page's, in headless
// Chromium with a cold profile per load: the backend stand-in on the local build's fixed
// addresses with a published collection of 200 requests (bench/backend/fill_docs.py), the
// built client served on a free port. For each page: first contentful paint, and the moment
// its content is usable (the sign-in button; the collection's heading), by the page's clock.
// Run it inside a network namespace of its own: it needs 127.0.0.1:8000 and :8080. The backend's
// data and the browser profiles live in a scratch folder removed at the end; the backend is
// stopped however the bench ends. With --check it starts the backend and fills it, then stops.
//
//   node bench/client/docs-paint.mjs [--check] [build-dir=build] [loads=10]
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromiumLaunch } from '../../scripts/chromium.mjs';
import { startServer } from '../../scripts/serve-client.mjs';
import { benchArgs, setUpDone } from './bench-args.mjs';
import { BROWSER_FLAGS } from './run-conditions.mjs';
import { scratchFolder } from './scratch.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = createRequire(join(repo, 'client/package.json'))('playwright-core');
const { check, values } = benchArgs([
  { name: 'build-dir', kind: 'path' },
  { name: 'loads', fallback: 10 },
]);
const build = resolve(values['build-dir'] ?? join(repo, 'build'));
const { loads } = values;
const dist = join(repo, 'client/dist/client/browser');
const backendProgram = join(build, 'backend/velmora-backend');
for (const needed of [join(dist, 'index.html'), backendProgram]) {
  if (!existsSync(needed)) {
    console.error(`docs-paint.mjs: ${needed} is missing; run scripts/build first`);
    process.exit(1);
  }
}

const server = await startServer({ port: 0, host: '127.0.0.1', dir: dist });
const origin = `http://127.0.0.1:${server.address().port}`;
const data = scratchFolder('velmora-docs-paint-');
const backend = spawn(backendProgram,
  ['--port', '8000', '--broadcast-port', '8080', '--data-dir', join(data, 'data'), '--allowed-origin', origin],
  { stdio: ['ignore', 'pipe', 'inherit'] });
process.on('exit', () => backend.kill());
await new Promise((ready) => createInterface({ input: backend.stdout }).once('line', ready));
const [token] = execFileSync('python3', [join(repo, 'bench/backend/fill_docs.py'), 'http://127.0.0.1:8000', join(data, 'data/outbox')],
  { encoding: 'utf8' }).trim().split(' ');
if (check) {
  setUpDone();
  process.exit(0);
}

async function measure(path, ready) {
  const profile = join(data, 'profile');
  const context = await chromium.launchPersistentContext(profile, chromiumLaunch(BROWSER_FLAGS));
  const page = await context.newPage();
  await page.goto(`${origin}${path}`, { waitUntil: 'commit' });
  await ready(page).waitFor();
  const usable = await page.evaluate(() => performance.now());
  const paint = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN);
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  return { paint, usable };
}

const runs = { login: [], docs: [] };
for (let i = 0; i < loads; i++) {
  // Taking turns, so a busy machine weighs on both alike.
  runs.login.push(await measure('/login', (p) => p.getByRole('button', { name: 'Sign in' })));
  runs.docs.push(await measure(`/p/${token}`, (p) => p.getByRole('heading', { name: 'Bench API', level: 1 }).first()));
}
server.closeAllConnections();
server.close();
backend.kill();

const median = (list, key) => {
  const sorted = list.map((r) => r[key]).sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const line = (name, list) => `| ${name} | ${median(list, 'paint').toFixed(0)} ms | ${median(list, 'usable').toFixed(0)} ms |`;
console.log(`| page (${loads} cold loads, medians) | first contentful paint | content usable |\n|---|---|---|`);
console.log(line('sign-in /login', runs.login));
console.log(line('public docs /p/<token> (200 requests)', runs.docs));
const ratio = (key) => (median(runs.docs, key) / median(runs.login, key)).toFixed(2);
console.log(`\npublic page / sign-in page: first paint ${ratio('paint')}x, content ${ratio('usable')}x (goal <= 1.5x)`);
