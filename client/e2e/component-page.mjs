// The component page (e2e/harness/, built by `npm run build:harness` into dist/harness) in
// headless Chromium: the response viewer fed run records straight from the test, as a tab's
// send would feed it.
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './harness.mjs';
import { startClientServer } from './sandbox-page.mjs';

export const harnessDist = resolve(dirname(fileURLToPath(import.meta.url)), '../dist/harness/browser');

/**
 * Serves the component page and opens it in a fresh browser at the given size; `prepare`,
 * when given, sets the browser context up before the page first loads. With a `port`, the
 * page is served there and opened as http://localhost:<port> (an origin the local agent
 * allows, for the development server's port).
 */
export async function openComponentPage(viewport = { width: 1440, height: 900 }, prepare = async () => {}, { port = 0 } = {}) {
  if (!existsSync(join(harnessDist, 'index.html')))
    throw new Error(`no component page in ${harnessDist}: run "npm run build:harness" first`);
  const server = await startClientServer(harnessDist, port);
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  await prepare(context);
  const page = await context.newPage();
  page.setDefaultTimeout(15000);
  await page.goto(port ? `http://localhost:${port}/` : `${server.origin}/`);
  await page.waitForFunction(() => window.velmoraHarness !== undefined);
  return {
    server,
    browser,
    context,
    page,
    setRun: (run) => page.evaluate((r) => window.velmoraHarness.setRun(r), run),
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/** A finished run whose response has these fields over a 200 JSON response. */
export function runWith(fields = {}, extra = {}) {
  return {
    sending: false,
    outcome: {
      response: {
        status: 200,
        status_text: 'OK',
        headers: [{ key: 'Content-Type', value: 'application/json' }],
        cookies: [],
        content_type: 'application/json',
        is_text: true,
        body: '{}',
        body_base64: null,
        size: 2,
        body_size: 2,
        truncated: false,
        time_ms: 41,
        timings: { dns_ms: 1, connect_ms: 2, tls_ms: 0, ttfb_ms: 30 },
        remote_ip: '127.0.0.1',
        final_url: 'http://127.0.0.1:9/v1/users?page=2',
        redirects: [],
        ...fields,
      },
      error: null,
      sent: { method: 'GET', url: 'http://127.0.0.1:9/v1/users?page=2', headers: [{ key: 'Accept', value: '*/*' }], body: null },
      history_id: 3,
      usage: { today: 1, limit: null },
    },
    ...extra,
  };
}
