// A real Chromium page on an allowed origin (http://localhost:4200) talks to the local agent
// on 127.0.0.1:47123: the /health probe and a /send to a loopback target, preflights included.
// A page on an origin that is not on the list cannot read the agent at all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { chromiumLaunch } from '../../../../scripts/chromium.mjs';

const AGENT = 'http://127.0.0.1:47123';
const PAGE = '<!doctype html><meta charset="utf-8"><title>agent check</title><p>agent check</p>';

let agent;
let pageServer;
let target;
let targetPort;
let context;
let profile;
const targetHits = [];

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server.address().port));
  });
}

function startAgent() {
  const program = process.env.VELMORA_AGENT_SERVE;
  assert.ok(program, 'VELMORA_AGENT_SERVE names the agent test program');
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the agent printed no status line')), 10000);
    child.once('exit', (code) => reject(new Error(`the agent ended early (${code})`)));
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve({ child, status: JSON.parse(line) });
    });
  });
}

before(async () => {
  const started = await startAgent();
  agent = started.child;
  assert.deepEqual(started.status, { running: true, port: 47123, error: null });

  target = http.createServer((req, res) => {
    targetHits.push(`${req.method} ${req.url}`);
    if (req.url === '/page') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end(PAGE);
      return;
    }
    res.writeHead(201, { 'Content-Type': 'text/plain', 'X-Target': 'yes' }).end('hello from target');
  });
  targetPort = await listen(target, 0);

  pageServer = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' }).end(PAGE);
  });
  await listen(pageServer, 4200);

  profile = mkdtempSync(path.join(tmpdir(), 'velmora-agent-chromium-'));
  context = await chromium.launchPersistentContext(profile, chromiumLaunch([
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ], { timeout: 60000 }));
});

after(async () => {
  await context?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  await new Promise((resolve) => (pageServer ? pageServer.close(resolve) : resolve()));
  await new Promise((resolve) => (target ? target.close(resolve) : resolve()));
  if (agent && agent.exitCode === null) {
    const ended = new Promise((resolve) => agent.once('exit', resolve));
    agent.kill('SIGTERM');
    await ended;
  }
});

test('a page on http://localhost:4200 reads /health and sends through /send', async () => {
  const page = await context.newPage();
  await page.goto('http://localhost:4200/');
  const record = {
    method: 'GET',
    url: `http://127.0.0.1:${targetPort}/from-agent?x=1`,
    headers: [{ key: 'Accept', value: 'text/plain' }],
    body: { mode: 'none' },
    timeout_ms: 30000,
  };
  const result = await page.evaluate(async ({ agentUrl, record }) => {
    const health = await fetch(`${agentUrl}/health`);
    const send = await fetch(`${agentUrl}/send`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Velmora-Agent': '1' },
      body: JSON.stringify(record),
    });
    return {
      origin: location.origin,
      healthStatus: health.status,
      health: await health.json(),
      sendStatus: send.status,
      send: await send.json(),
    };
  }, { agentUrl: AGENT, record });

  assert.equal(result.origin, 'http://localhost:4200');
  assert.equal(result.healthStatus, 200);
  assert.deepEqual(result.health, { app: 'Velmora Desktop', version: '1.0.0' });
  assert.equal(result.sendStatus, 200);
  assert.equal(result.send.error, undefined, JSON.stringify(result.send));
  const response = result.send.response;
  assert.equal(response.status, 201);
  assert.equal(response.body, 'hello from target');
  assert.equal(response.is_text, true);
  assert.equal(response.final_url, record.url);
  assert.ok(response.headers.some((h) => h.key.toLowerCase() === 'x-target' && h.value === 'yes'));
  assert.ok(targetHits.includes('GET /from-agent?x=1'));
  await page.close();
});

// Pages off the list: any loopback server, and one on http://velmora.localhost (port 80), an
// origin the desktop window never loads from but any program on this machine could serve.
test('a page on an origin off the list cannot read the agent', async (t) => {
  const pages = [`http://127.0.0.1:${targetPort}/page`];
  const portEighty = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' }).end(PAGE);
  });
  try {
    await listen(portEighty, 80);
    pages.push('http://velmora.localhost/');
  } catch (error) {
    t.diagnostic(`port 80 is not ours (${error.code}): http://velmora.localhost is not tried`);
  }
  try {
    for (const address of pages) {
      const page = await context.newPage();
      await page.goto(address);
      const outcome = await page.evaluate(async (agentUrl) => {
        const tries = {};
        for (const [name, init] of [
          ['health', {}],
          [
            'send',
            {
              method: 'POST',
              headers: { 'Content-Type': 'application/json', 'X-Velmora-Agent': '1' },
              body: JSON.stringify({ method: 'GET', url: agentUrl + '/health', body: { mode: 'none' } }),
            },
          ],
        ]) {
          try {
            await fetch(`${agentUrl}/${name}`, init);
            tries[name] = 'read';
          } catch (error) {
            tries[name] = error.name;
          }
        }
        return { origin: location.origin, tries };
      }, AGENT);
      assert.deepEqual(outcome, {
        origin: new URL(address).origin,
        tries: { health: 'TypeError', send: 'TypeError' },
      });
      await page.close();
    }
  } finally {
    // The browser keeps its connections to the page open; close() alone would wait for them.
    portEighty.closeAllConnections();
    await new Promise((resolve) => (portEighty.listening ? portEighty.close(resolve) : resolve()));
  }
});
