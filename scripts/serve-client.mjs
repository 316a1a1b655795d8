#!/usr/bin/env node
// Serves the built web client for browsers: strict content types, the entry page for
// every in-app route, and the script sandbox worker under a policy that gives it no network.
//
//   node scripts/serve-client.mjs --port 4200 --dir client/dist/client/browser [--host 127.0.0.1]
import { createReadStream, readFileSync } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};
// The desktop window serves the worker under the same policy, from the same file.
const SANDBOX_CSP = readFileSync(new URL('../desktop/config/script-sandbox.csp', import.meta.url), 'utf8').trim();

function parseArgs(argv) {
  const opts = { port: 4200, host: '127.0.0.1', dir: 'client/dist/client/browser' };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    const value = argv[i + 1];
    if (flag === '--help' || flag === '-h') {
      console.log('usage: serve-client.mjs [--port N] [--host ADDRESS] [--dir FOLDER]');
      process.exit(0);
    }
    if (!['--port', '--host', '--dir'].includes(flag) || value === undefined) {
      console.error(`serve-client: unknown or incomplete option ${flag} (see --help)`);
      process.exit(2);
    }
    opts[flag.slice(2)] = flag === '--port' ? Number(value) : value;
    i++;
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) {
    console.error('serve-client: --port needs a number from 0 to 65535');
    process.exit(2);
  }
  return opts;
}

async function fileAt(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const full = resolve(root, '.' + decoded);
  // Never serve anything outside the client folder.
  if (full !== root && !full.startsWith(root + sep)) return null;
  try {
    const info = await stat(full);
    return info.isFile() ? { full, size: info.size } : null;
  } catch {
    return null;
  }
}

function send(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'X-Content-Type-Options': 'nosniff' });
  res.end(text);
}

export function startServer({ port, host, dir }) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(res, 405, 'Method not allowed.\n');
    const path = new URL(req.url ?? '/', 'http://localhost').pathname;
    let file = await fileAt(root, path);
    // App routes (no file extension) get the entry page; a missing asset is a plain 404.
    if (!file && extname(path) === '') file = await fileAt(root, '/index.html');
    if (!file) return send(res, 404, 'Not found.\n');
    const type = TYPES[extname(file.full).toLowerCase()];
    if (!type) return send(res, 404, 'Not found.\n');
    const headers = {
      'Content-Type': type,
      'Content-Length': file.size,
      'X-Content-Type-Options': 'nosniff',
      'Cache-Control': type.startsWith('text/html') ? 'no-cache' : 'public, max-age=3600',
    };
    if (file.full === join(root, 'script-sandbox.js')) headers['Content-Security-Policy'] = SANDBOX_CSP;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') return res.end();
    createReadStream(file.full).pipe(res);
  });
  return new Promise((resolveStart, rejectStart) => {
    server.once('error', rejectStart);
    server.listen(port, host, () => resolveStart(server));
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const opts = parseArgs(process.argv.slice(2));
  startServer(opts).then(
    (server) => console.log(`serving ${resolve(opts.dir)} on http://${opts.host}:${server.address().port}`),
    (e) => {
      console.error(`serve-client: cannot listen on ${opts.host}:${opts.port}: ${e.message}`);
      process.exit(1);
    },
  );
}
