// Real sandbox workers in headless Chromium for the script tests: the built client served
// as browsers get it (scripts/serve-client.mjs, which gives the worker its policy) or, for
// the checks that need it, by a bare server that sends no policy; the page-side runner
// bundled from its TypeScript source; and a loopback target that counts what reaches it.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { startServer } from '../../scripts/serve-client.mjs';
import { clientDist, launchBrowser } from './stack.mjs';

const scriptsDir = resolve(dirname(fileURLToPath(import.meta.url)), '../src/app/workbench/scripts');

const listen = (server) => new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
const origin = (server) => `http://127.0.0.1:${server.address().port}`;
const close = (server) => {
  server.closeAllConnections?.();
  return new Promise((done) => server.close(done));
};

async function runnerBundle() {
  const out = await build({
    stdin: {
      contents: "export { runScriptPhase, startSandboxWorker } from './script-phase';",
      resolveDir: scriptsDir,
      loader: 'ts',
    },
    bundle: true,
    write: false,
    format: 'iife',
    globalName: 'velmoraScripts',
    target: 'es2022',
    logLevel: 'silent',
  });
  return out.outputFiles[0].text;
}

/** Serves `files` (path to text) as scripts with no policy, and a blank page everywhere else. */
export async function startBareServer(files) {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path in files) {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      return res.end(files[path]);
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>blank</title>');
  });
  await listen(server);
  return { origin: origin(server), close: () => close(server) };
}

/** Serves the folder `dir` exactly as browsers get the client, on a free port unless given one. */
export async function startClientServer(dir = clientDist, port = 0) {
  const server = await startServer({ port, host: '127.0.0.1', dir });
  return { origin: origin(server), close: () => close(server) };
}

/** The built worker's text. */
export const sandboxSource = () => readFile(join(clientDist, 'script-sandbox.js'), 'utf8');

/** A loopback server that counts every request and upgrade that reaches it. */
export async function startTarget() {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Access-Control-Allow-Origin': '*' });
    res.end('export default 1;');
  });
  server.on('upgrade', (req, socket) => {
    seen.push(`upgrade ${req.url}`);
    socket.destroy();
  });
  await listen(server);
  return { url: origin(server), seen, close: () => close(server) };
}

/** A page open at `url` that holds the script runner, in `browser` or a new one. */
export async function openRunnerPage(url, browser) {
  browser ??= await launchBrowser();
  const page = await browser.newPage();
  await page.goto(url);
  await page.evaluate(await runnerBundle());
  return { browser, page };
}

/**
 * Runs one phase through the runner in the page, in the sandbox beside the page unless
 * `workerUrl` names another worker file or `workerCode` gives a worker's text (run from a blob).
 */
export function runPhase(page, context, { workerUrl, workerCode, timeoutMs = 5000 } = {}) {
  return page.evaluate(
    ({ context, workerUrl, workerCode, timeoutMs }) => {
      const { runScriptPhase, startSandboxWorker } = globalThis.velmoraScripts;
      const startWorker = workerCode
        ? () => new Worker(URL.createObjectURL(new Blob([workerCode], { type: 'text/javascript' })))
        : workerUrl
          ? () => new Worker(workerUrl)
          : startSandboxWorker;
      return runScriptPhase(context, { startWorker, timeoutMs });
    },
    { context, workerUrl, workerCode, timeoutMs },
  );
}

/** A context with one script per code text, labelled as the workbench labels them. */
export function scriptContext(codes, overrides = {}) {
  const labels = overrides.phase === 'test' ? ['Collection post-response', 'Post-response'] : ['Collection pre-request', 'Pre-request'];
  const list = typeof codes === 'string' ? [codes] : codes;
  return {
    phase: 'pre',
    scripts: list.map((code, i) => ({ label: list.length === 1 ? labels[1] : labels[i], code })),
    requestName: 'List bills',
    request: {
      method: 'GET',
      url: 'https://{{host}}/bills?page=1',
      headers: [
        { key: 'Accept', value: 'application/json', description: 'wanted', enabled: true },
        { key: 'X-Trace', value: 'old', description: '', enabled: false },
      ],
      body: { mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } },
    },
    local: {},
    environment: { host: 'api.test:8443', token: 'env-token' },
    globals: { region: 'eu' },
    environmentId: 4,
    environmentName: 'Staging',
    ...overrides,
  };
}
