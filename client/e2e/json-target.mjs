// A loopback target for sends from the browser tests: it keeps every request it gets (method,
// path with query, body as UTF-8 text) and answers JSON that the test chooses per request.
import { createServer } from 'node:http';

/** Starts it on 127.0.0.1; `answer(entry)` gives the status and the JSON text for a request. */
export async function startJsonTarget(answer) {
  const seen = [];
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const entry = { method: req.method, url: req.url, body: Buffer.concat(chunks).toString() };
    seen.push(entry);
    const [status, body] = answer(entry);
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    seen,
    close: () => {
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}
