// Sending from this computer against the real backend: the request builder on the component
// page in real Chromium, signed in, through the workbench's real states and local sender; every
// backend action goes to the real backend stand-in, and the desktop program's send_http is the
// real native sender (the desktop program's local agent, on its own). A capture server records the
// bytes that arrive. Bodies around 1 MiB, 10 MiB and the send limit go out whole (one over
// the limit is refused with the backend's sentence: the send actions' own test), and a file
// under AWS Signature v4 or the signature builder's default text goes out exactly as it was
// signed.
import assert from 'node:assert/strict';
import { createHash, createHmac } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { after, before, describe, it } from 'node:test';
import { startCaptureServer } from './capture-server.mjs';
import { startAgent } from './agent.mjs';
import { openComponentPage } from './component-page.mjs';
import { startStack } from './harness.mjs';
import { newPerson, post } from './people.mjs';

const API = 'http://127.0.0.1:8000/api';
const AGENT = 'http://127.0.0.1:47123';
const MiB = 1024 * 1024;
// The largest call request_prepare and request_send take.
const SEND_LIMIT = 30 * MiB;

function freePort() {
  return new Promise((done) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

/** send_http as the desktop program answers it: the native sender, reached through the agent's /send. */
async function nativeSend(req) {
  const answer = await fetch(`${AGENT}/send`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Velmora-Agent': '1', Origin: 'http://localhost:4200' },
    body: JSON.stringify(req),
  });
  const reply = await answer.json();
  if (reply.response) return reply.response;
  throw reply.error ?? 'The agent did not answer.';
}

const row = (key, value) => ({ key, value, description: '', enabled: true });
const body = (fields) => ({
  mode: 'none',
  raw: '',
  language: 'json',
  formData: [],
  urlencoded: [],
  graphql: { query: '', variables: '' },
  ...fields,
});

describe('sending from this computer against the real backend', () => {
  let stack;
  let agent;
  let capture;
  let harness;
  let page;
  let session;
  let files;
  const prepared = [];
  const call = (name, ...args) => page.evaluate(({ name, args }) => window.velmoraHarness[name](...args), { name, args });

  before(async () => {
    // The component page on a port of its own, which the backend is told to answer.
    const port = await freePort();
    stack = await startStack({ origins: [`http://localhost:${port}`] });
    agent = await startAgent();
    capture = await startCaptureServer();
    files = await mkdtemp(join(tmpdir(), 'velmora-local-'));
    await writeFile(join(files, 'bill.pdf'), Buffer.from('%PDF-1.4\n\x00\x01\xff binary body\r\n--not-a-boundary\r\n', 'latin1'));
    session = await newPerson(stack, { name: 'Lou', email: 'lou@example.com' });
    const workspaceId = (await post('workspace_list', {}, session.token)).data[0].id;
    harness = await openComponentPage(
      undefined,
      async (context) => {
        await context.exposeFunction('velmoraNativeSend', nativeSend);
        await context.addInitScript((token) => {
          localStorage.setItem('vl_token', token);
          window.__VELMORA__ = {
            core: {
              invoke: (cmd, args) => (cmd === 'send_http' ? window.velmoraNativeSend(args.req) : Promise.reject('Unknown command.')),
            },
          };
        }, session.token);
      },
      { port },
    );
    page = harness.page;
    page.on('response', async (response) => {
      // Only the signing cases read it; a large body's answer may have left the page's cache.
      if (response.url() === `${API}/request_prepare` && response.ok()) prepared.push(await response.json().catch(() => null));
    });
    await call('init', workspaceId, true);
  });
  after(async () => {
    await harness?.close();
    agent?.stop();
    await capture?.close();
    await stack?.stop();
    if (files) await rm(files, { recursive: true, force: true });
  });

  async function send() {
    const before = capture.seen.length;
    // A body of tens of megabytes keeps the page busy for a while on Send.
    await page.getByRole('button', { name: 'Send', exact: true }).click({ timeout: 120_000 });
    await page.locator('.rv-status', { hasText: '200' }).waitFor({ timeout: 240_000 });
    assert.equal(capture.seen.length, before + 1);
    return capture.seen.at(-1);
  }

  const scratch = (fields) =>
    call('newScratch', {
      method: 'POST',
      url: '',
      params: [],
      headers: [],
      auth: { type: 'none' },
      body: body({}),
      scripts: { pre: '', test: '' },
      ...fields,
    });

  it('sends raw bodies around 1 MiB, 10 MiB and up to the send limit', async () => {
    const url = `${capture.origin}/big`;
    for (const size of [MiB + 1, 10 * MiB, SEND_LIMIT - 64 * 1024]) {
      await scratch({ url, body: body({ mode: 'raw', language: 'text', raw: 'x'.repeat(size) }) });
      const got = await send();
      assert.equal(got.body.length, size, `${size} bytes`);
      assert.equal(got.headers.find(([n]) => n === 'content-type')?.[1], 'text/plain');
    }
  });

  it('signs a form-data file with AWS Signature v4 over the bytes that go out', async () => {
    await scratch({
      url: `${capture.origin}/upload`,
      auth: {
        type: 'awsv4',
        awsv4: {
          accessKey: 'AKIDEXAMPLE',
          secretKey: 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY',
          region: 'eu-west-1',
          service: 'execute-api',
          sessionToken: '',
        },
      },
      body: body({ mode: 'form-data', formData: [row('note', 'March'), { ...row('doc', ''), type: 'file' }] }),
    });
    await page.getByRole('navigation', { name: 'Request sections' }).getByRole('button', { name: /Body/ }).click();
    await page.getByLabel('File for doc').setInputFiles(join(files, 'bill.pdf'));
    const got = await send();
    const signed = prepared.at(-1).data;
    const header = (name) => got.headers.find(([n]) => n === name)?.[1];
    assert.ok(got.body.includes(Buffer.from('\x00\x01\xff binary body', 'latin1')));
    assert.equal(header('authorization'), signed.headers.find((h) => h.key === 'Authorization').value);
    assert.equal(header('content-type'), signed.headers.find((h) => h.key.toLowerCase() === 'content-type').value);
    const canonical = signed.auth_debug.canonical_request;
    assert.equal(canonical.slice(canonical.lastIndexOf('\n') + 1), createHash('sha256').update(got.body).digest('hex'));
  });

  it("signs a file body with the signature builder's default text, which holds the body", async () => {
    await scratch({
      url: `${capture.origin}/file`,
      auth: {
        type: 'signature',
        signature: {
          algorithm: 'hmac-sha256',
          secret: 'builder-key',
          secretBase64: false,
          stringToSign: '{{method}}\n{{path}}\n{{timestamp}}\n{{body}}',
          encoding: 'hex',
          addTo: 'header',
          outputs: [
            { key: 'X-Signature', value: '{{signature}}', enabled: true },
            { key: 'X-Timestamp', value: '{{timestamp}}', enabled: true },
          ],
        },
      },
      body: body({ mode: 'binary' }),
    });
    await page.getByRole('navigation', { name: 'Request sections' }).getByRole('button', { name: /Body/ }).click();
    await page.getByLabel('File to send as the body').setInputFiles(join(files, 'bill.pdf'));
    const got = await send();
    const header = (name) => got.headers.find(([n]) => n === name)?.[1];
    const text = Buffer.concat([Buffer.from(`POST\n/file\n${header('x-timestamp')}\n`), got.body]);
    assert.equal(header('x-signature'), createHmac('sha256', 'builder-key').update(text).digest('hex'));
  });
});
