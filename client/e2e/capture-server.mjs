// A loopback HTTP/1.1 server that records the exact bytes of each request it gets (its
// head as sent, its body after Content-Length or chunked framing), answers 200 "ok", and
// reads multipart bodies into their parts; plus the comparison the sending tests share:
// two requests agree when their method, target, body (multipart parts, whatever the
// boundary) and headers agree, leaving out the headers each client adds of its own.
import { createServer } from 'node:net';

/** Headers a client adds by itself (framing, its name, what it accepts); compared only when the request names them. */
export const CLIENT_HEADERS = new Set([
  'host',
  'user-agent',
  'accept',
  'accept-encoding',
  'accept-language',
  'connection',
  'content-length',
  'transfer-encoding',
  'expect',
  'sec-fetch-mode',
]);

/** Reads one request from the front of `data`: null until it is whole. */
function readRequest(data) {
  const end = data.indexOf('\r\n\r\n');
  if (end === -1) return null;
  const lines = data.subarray(0, end).toString('latin1').split('\r\n');
  const [method, target] = lines[0].split(' ');
  const headers = lines.slice(1).map((line) => {
    const colon = line.indexOf(':');
    return [line.slice(0, colon).toLowerCase(), line.slice(colon + 1).trim()];
  });
  const header = (name) => headers.find(([n]) => n === name)?.[1];
  let at = end + 4;
  let body;
  if (/chunked/i.test(header('transfer-encoding') ?? '')) {
    const pieces = [];
    for (;;) {
      const lineEnd = data.indexOf('\r\n', at);
      if (lineEnd === -1) return null;
      const size = parseInt(data.subarray(at, lineEnd).toString('latin1'), 16);
      if (data.length < lineEnd + 2 + size + 2) return null;
      pieces.push(data.subarray(lineEnd + 2, lineEnd + 2 + size));
      at = lineEnd + 2 + size + 2;
      if (size === 0) break;
    }
    body = Buffer.concat(pieces);
  } else {
    const length = Number(header('content-length') ?? 0);
    if (data.length < at + length) return null;
    body = data.subarray(at, at + length);
    at += length;
  }
  return { request: { method, target, headers, body: Buffer.from(body) }, rest: data.subarray(at) };
}

/** Starts the server on 127.0.0.1; `seen` holds every request in the order it arrived. */
export async function startCaptureServer() {
  const seen = [];
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    let data = Buffer.alloc(0);
    let continued = false;
    socket.on('data', (chunk) => {
      data = Buffer.concat([data, chunk]);
      for (;;) {
        const head = data.indexOf('\r\n\r\n');
        if (head !== -1 && !continued && /\r\nexpect: *100-continue/i.test(data.subarray(0, head).toString('latin1'))) {
          continued = true;
          socket.write('HTTP/1.1 100 Continue\r\n\r\n');
        }
        const read = readRequest(data);
        if (!read) return;
        data = read.rest;
        continued = false;
        seen.push(read.request);
        const body = read.request.method === 'HEAD' ? '' : 'ok';
        socket.write(`HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n${body}`);
      }
    });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    seen,
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((done) => server.close(done));
    },
  };
}

/** The parts of a multipart body: name, file name, type and data, in order. */
export function multipartParts(request) {
  const type = request.headers.find(([n]) => n === 'content-type')?.[1] ?? '';
  const boundary = /boundary="?([^";]+)"?/.exec(type)?.[1];
  if (!boundary) return null;
  const text = request.body.toString('latin1');
  return text
    .split(`--${boundary}`)
    .slice(1, -1)
    .map((piece) => {
      const [head, ...rest] = piece.slice(2, -2).split('\r\n\r\n');
      const fields = Object.fromEntries(
        head.split('\r\n').map((line) => [line.slice(0, line.indexOf(':')).toLowerCase(), line.slice(line.indexOf(':') + 1).trim()]),
      );
      const disposition = fields['content-disposition'] ?? '';
      return {
        name: /\bname="([^"]*)"/.exec(disposition)?.[1] ?? null,
        filename: /\bfilename="([^"]*)"/.exec(disposition)?.[1] ?? null,
        data: rest.join('\r\n\r\n'),
      };
    });
}

/**
 * What a request says, for comparing two clients: method, target, its headers without the
 * ones a client adds itself (unless `named`, the header names the request sets, holds them),
 * a multipart type without its boundary, and the body (as parts when multipart).
 */
export function requestShape(request, named = []) {
  const keep = new Set(named.map((n) => n.toLowerCase()));
  const headers = request.headers
    .filter(([name]) => !CLIENT_HEADERS.has(name) || keep.has(name))
    .map(([name, value]) => [name, name === 'content-type' ? value.replace(/;\s*boundary=.*$/, '') : value])
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  const parts = multipartParts(request);
  return {
    method: request.method,
    target: request.target,
    headers,
    body: parts ?? request.body.toString('latin1'),
  };
}
