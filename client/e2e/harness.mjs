// Starts what the browser tests need: the built client on a free loopback port, the
// backend stand-in on the local build's fixed addresses with a fresh data folder, and a
// headless Chromium with a fresh profile. Everything it starts is stopped by stop(). Also the
// screenshots that the tests take on request.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { chromium } from 'playwright-core';
import { chromiumLaunch } from '../../scripts/chromium.mjs';
import { startServer } from '../../scripts/serve-client.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const dist = process.env.VELMORA_CLIENT_DIST ?? join(repo, 'client/dist/client/browser');
const backendBinary = process.env.VELMORA_BACKEND ?? join(repo, 'build/backend/velmora-backend');
// The local build talks to these; they are fixed at build time.
const API_PORT = 8000;
const BROADCAST_PORT = 8080;
const MOCK_PORT = 8001;

const CHROMIUM_FLAGS = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function portFree(port) {
  return new Promise((done) => {
    const probe = createServer();
    probe.once('error', () => done(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => done(true)));
  });
}

/** Ends a child process and waits until it has gone (at once when it already has). */
function stopped(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((r) => {
    child.once('exit', r);
    child.kill();
  });
}

function startBackend(dataDir, clientOrigin, loopbackTargets, origins) {
  const args = [
    '--port',
    String(API_PORT),
    '--broadcast-port',
    String(BROADCAST_PORT),
    '--mock-port',
    String(MOCK_PORT),
    '--data-dir',
    dataDir,
    '--allowed-origin',
    clientOrigin,
    ...origins.flatMap((origin) => ['--allowed-origin', origin]),
    '--client-url',
    clientOrigin,
    // The cloud route's targets in most of these tests are servers on this machine.
    ...(loopbackTargets ? ['--allow-loopback-targets'] : []),
  ];
  const child = spawn(backendBinary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  return new Promise((ready, fail) => {
    const timer = setTimeout(() => fail(new Error(`backend did not report ready within 15 s: ${stderr}`)), 15000);
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.match(/^listening on (http:\/\/\S+) broadcast (ws:\/\/\S+) mocks (http:\/\/\S+)$/m);
      if (line) {
        clearTimeout(timer);
        ready({ child, api: line[1], mocks: line[3] });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`backend exited with ${code}: ${stderr}`));
    });
  });
}

/**
 * Loads `url` and waits until the app has taken over from the prerendered first screen. Until
 * then the page holds two copies of the sign-in form (the copy shown, the app's hidden), so a
 * label would name two fields.
 */
export async function open(page, url) {
  await page.goto(url);
  await page.locator('#vl-first-screen').waitFor({ state: 'detached' });
}

/** With VELMORA_SCREENSHOTS set, saves the page there in both palettes as <name>-<palette>.png. */
export async function shoot(page, name) {
  const shotsDir = process.env.VELMORA_SCREENSHOTS;
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  for (const palette of ['vl-dark', 'vl-light']) {
    await page.evaluate((p) => (document.documentElement.className = p), palette);
    await page.screenshot({ path: join(shotsDir, `${name}-${palette}.png`), fullPage: true });
  }
  await page.evaluate(() => (document.documentElement.className = 'vl-dark'));
}

/**
 * Asserts that `read()` comes to answer `expected` (deeply equal, or matching it when it is a
 * RegExp) within five seconds. The client renders on its next frame, not within the click or
 * key press that changed its state, so a value read at once can still be the old one.
 */
export async function expectSoon(read, expected) {
  const holds = (value) => (expected instanceof RegExp ? expected.test(value) : isDeepStrictEqual(value, expected));
  let value = await read();
  for (let i = 0; i < 50 && !holds(value); i++) {
    await new Promise((r) => setTimeout(r, 100));
    value = await read();
  }
  if (expected instanceof RegExp) assert.match(value, expected);
  else assert.deepEqual(value, expected);
}

/** Waits until the page's title is `title`: the router sets it once the lazy page has loaded. */
export async function expectTitle(page, title) {
  try {
    await page.waitForFunction((want) => document.title === want, title, { timeout: 10_000 });
  } catch {
    throw new Error(`expected the title "${title}", the page shows "${await page.title()}"`);
  }
}

/** A headless Chromium without a profile, for pages that need no backend. */
export function launchBrowser() {
  return chromium.launch(chromiumLaunch(CHROMIUM_FLAGS));
}

/** The folder of the built client that the tests serve. */
export const clientDist = dist;

/**
 * Starts the client, the backend and a browser; throws a clear error when one cannot start.
 * With `loopbackTargets` false the cloud route refuses this machine's addresses, all but the
 * mock servers' own port, as it does in production. `origins` are further pages the backend
 * answers (the component page, for one).
 */
export async function startStack({ loopbackTargets = true, origins = [] } = {}) {
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`no client build in ${dist}: run "npm run build" first`);
  if (!existsSync(backendBinary)) throw new Error(`no backend at ${backendBinary}: build it first (scripts/build) or set VELMORA_BACKEND`);
  for (const port of [API_PORT, BROADCAST_PORT, MOCK_PORT]) {
    // The wait covers a previous run's server that is still closing, or another suite's
    // stand-in on the same fixed ports (up to two minutes).
    let free = await portFree(port);
    for (let i = 0; i < 240 && !free; i++) {
      await new Promise((r) => setTimeout(r, 500));
      free = await portFree(port);
    }
    if (!free) throw new Error(`127.0.0.1:${port} is busy; the local client build needs it for the backend stand-in`);
  }
  const work = await mkdtemp(join(tmpdir(), 'velmora-e2e-'));
  const dataDir = join(work, 'data');
  const server = await startServer({ port: 0, host: '127.0.0.1', dir: dist });
  const clientOrigin = `http://127.0.0.1:${server.address().port}`;
  const launch = (profile) =>
    chromium.launchPersistentContext(join(work, profile), chromiumLaunch(CHROMIUM_FLAGS, { viewport: { width: 1280, height: 860 } }));
  const extraContexts = [];
  let backend;
  let context;
  try {
    backend = await startBackend(dataDir, clientOrigin, loopbackTargets, origins);
    context = await launch('profile');
  } catch (e) {
    backend?.child.kill();
    server.close();
    await rm(work, { recursive: true, force: true });
    throw e;
  }

  const outbox = join(dataDir, 'outbox');
  return {
    clientOrigin,
    dataDir,
    database: join(dataDir, 'velmora.sqlite'),
    context,
    /** Another browser with its own fresh profile (a second person); stop() closes it. */
    async newContext() {
      const extra = await launch(`profile-${extraContexts.length + 2}`);
      extraContexts.push(extra);
      return extra;
    },
    /** Waits for the newest mail to `to` of the given kind and returns its first client link. */
    async mailLink(to, kind, after = 0) {
      for (let i = 0; i < 100; i++) {
        const names = existsSync(outbox) ? (await readdir(outbox)).filter((n) => n.endsWith(`-${kind}.txt`)).sort() : [];
        for (const name of names.slice(after).reverse()) {
          const text = await readFile(join(outbox, name), 'utf8');
          if (!text.startsWith(`To: ${to}\n`)) continue;
          const link = text.match(new RegExp(`${clientOrigin.replace(/[.:/]/g, '\\$&')}/\\S+`));
          if (link) return link[0];
        }
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error(`no ${kind} mail to ${to} in ${outbox}`);
    },
    /** Runs one of the backend's command-line steps (such as "promote <email>") on this data folder; returns its output. */
    backendStep(...words) {
      return execFileSync(backendBinary, [...words, '--data-dir', dataDir], { encoding: 'utf8' });
    },
    /** Stops the backend stand-in before stop() (for pages that must meet a server that is gone). */
    async stopBackend() {
      await stopped(backend.child);
    },
    /** Starts the backend stand-in again on the same data folder, after stopBackend(). */
    async startBackendAgain() {
      backend = await startBackend(dataDir, clientOrigin, loopbackTargets, origins);
    },
    async mailCount(kind) {
      return existsSync(outbox) ? (await readdir(outbox)).filter((n) => n.endsWith(`-${kind}.txt`)).length : 0;
    },
    async stop() {
      for (const extra of extraContexts) await extra.close().catch(() => undefined);
      await context.close().catch(() => undefined);
      await stopped(backend.child);
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
      await rm(work, { recursive: true, force: true });
    },
  };
}
