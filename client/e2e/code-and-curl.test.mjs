// What goes out agrees with real clients, byte for byte, at a capture server on this machine:
// each code snippet the app writes, run by its own interpreter (curl, python3 with requests,
// node, php: each where it is installed), sends what the app sends for the same request
// through the real backend; and each cURL command, run by the real curl, sends what the app
// sends for the request the cURL import made of it.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { requestShape, startCaptureServer } from './capture-server.mjs';
import { clientModules } from './client-modules.mjs';
import { startStack } from './stack.mjs';
import { newPerson, post } from './people.mjs';

const run = promisify(execFile);

function installed(command, ...args) {
  try {
    execFileSync(command, args, { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Each target's interpreter, and how the test runs a snippet with it.
const TARGETS = [
  { key: 'curl', here: installed('curl', '--version'), file: 'snippet.sh', command: 'bash' },
  { key: 'python', here: installed('python3', '-c', 'import requests'), file: 'snippet.py', command: 'python3' },
  { key: 'javascript', here: installed('node', '--version'), file: 'snippet.mjs', command: 'node' },
  { key: 'php', here: installed('php', '-r', 'exit(function_exists("curl_init") ? 0 : 1);'), file: 'snippet.php', command: 'php' },
];

const row = (key, value) => ({ key, value, description: '', enabled: true });

describe('what goes out: code snippets and cURL import beside real clients', () => {
  let stack;
  let capture;
  let session;
  let workspaceId;
  let work;
  let modules;

  before(async () => {
    modules = await clientModules([
      { file: 'snippet.ts', name: 'generateSnippet' },
      { file: 'curl.ts', name: 'parseCurl' },
      { file: 'request.ts', name: 'newRequest' },
      { file: 'auth.ts', name: 'normalizeAuth' },
    ]);
    stack = await startStack();
    capture = await startCaptureServer();
    work = await mkdtemp(join(tmpdir(), 'velmora-code-'));
    session = await newPerson(stack, { name: 'Cody', email: 'cody@example.com' });
    workspaceId = (await post('workspace_list', {}, session.token)).data[0].id;
  });
  after(async () => {
    await capture?.close();
    await stack?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  /** Sends `request` as the app does (the backend's send) and answers what the capture server got. */
  async function appSends(request) {
    const before = capture.seen.length;
    const { data } = await post(
      'request_send',
      { workspace_id: workspaceId, item_id: null, request, variables: {}, environment_id: null },
      session.token,
    );
    assert.equal(data.error, null, JSON.stringify(data.error));
    assert.equal(capture.seen.length, before + 1);
    return capture.seen.at(-1);
  }

  /** Runs `text` through `command` (as a file) and answers what the capture server got. */
  async function clientSends(command, file, text) {
    const before = capture.seen.length;
    const path = join(work, file);
    await writeFile(path, text);
    await run(command, [path], { cwd: work, timeout: 20_000 });
    assert.equal(capture.seen.length, before + 1, `${command} sent ${capture.seen.length - before} requests`);
    return capture.seen.at(-1);
  }

  describe('code snippets', () => {
    const request = (change) => {
      const r = modules.newRequest();
      r.url = `${capture.origin}/items`;
      r.auth = modules.normalizeAuth({ type: 'none' });
      change(r);
      return r;
    };
    const rows = [
      {
        name: 'a raw JSON body carries the type the Code dialog shows',
        request: () =>
          request((r) => {
            r.method = 'POST';
            r.headers = [row('X-Trace', "it's")];
            r.body.mode = 'raw';
            r.body.raw = '{"name": "Zoë"}';
          }),
      },
      {
        name: 'a URL with raw spaces and non-ASCII',
        request: () => request((r) => (r.url = `${capture.origin}/a b/ü?q=x y&n="1"`)),
      },
      { name: 'HEAD', request: () => request((r) => (r.method = 'HEAD')) },
      {
        name: 'a header with an empty value',
        request: () => request((r) => (r.headers = [row('X-Empty', ''), row('X-Full', 'v')])),
      },
      {
        name: 'form data of text rows with ";" and a leading quote',
        request: () =>
          request((r) => {
            r.method = 'POST';
            r.body.mode = 'form-data';
            r.body.formData = [
              { ...row('a', 'x;y'), type: 'text' },
              { ...row('b', '"quoted'), type: 'text' },
            ];
          }),
      },
      {
        name: 'a GET with a body (fetch leaves the body out)',
        request: () =>
          request((r) => {
            r.body.mode = 'raw';
            r.body.language = 'text';
            r.body.raw = 'look me up';
          }),
        fetchDropsBody: true,
      },
      {
        name: 'an API key in the query with a space and an ampersand',
        request: () =>
          request((r) => (r.auth = modules.normalizeAuth({ type: 'apikey', apikey: { key: 'api key', value: 'a b&c', in: 'query' } }))),
      },
    ];

    for (const target of TARGETS) {
      for (const r of rows) {
        it(
          `${target.key}: ${r.name}`,
          { skip: target.here ? false : `${target.command} for ${target.key} is not on this machine` },
          async () => {
            const req = r.request();
            const names = req.headers.map((h) => h.key);
            const app = requestShape(await appSends(req), names);
            const text = modules.generateSnippet(target.key, req);
            const got = requestShape(await clientSends(target.command, target.file, text), names);
            if (target.key === 'javascript' && r.fetchDropsBody) {
              assert.match(text, /fetch sends no body with GET/);
              assert.deepEqual(got, { ...app, body: '' });
            } else {
              assert.deepEqual(got, app, text);
            }
          },
        );
      }
    }
  });

  describe('cURL import', () => {
    const commands = [
      ['a value option before the URL', 'curl --retry 3 URL/retry'],
      [
        "curl's value options everywhere, flags written together",
        "curl -m 5 --connect-timeout 2 -sSo /dev/null -w '%{http_code}' --noproxy '*' -A 'Bot/1' -e https://ref.test URL/many?q=1",
      ],
      ['--user-agent and --max-time before the URL', "curl --user-agent 'Bot/2' --max-time 5 URL/agent"],
      ['--json', `curl --json '{"a":1}' URL/json`],
      ['--json pieces and -d', `curl --json '{"a":' --json '1}' -d 'x' URL/json-pieces`],
      ['-I', 'curl -I URL/head'],
      ['--head', 'curl -s --head URL/head-long'],
      ['a command copied from a browser', `curl 'URL/copied' -H 'content-type: application/json' --data-raw '{"id":7}'`],
    ];
    for (const [name, command] of commands) {
      it(name, async () => {
        const line = command.replaceAll('URL', capture.origin);
        const request = modules.parseCurl(line);
        assert.ok(request, line);
        const names = request.headers.map((h) => h.key);
        const curl = requestShape(await clientSends('bash', 'command.sh', line), names);
        assert.deepEqual(requestShape(await appSends(request), names), curl, line);
      });
    }
  });
});
