// The response viewer in real Chromium, fed run records on the component page: JSON in
// Pretty and Raw without changed values, copy and download, HTML in a sandboxed frame that
// runs and loads nothing, a PNG, and a 10 MiB body that opens in Raw. Screenshots of every
// view at 1440×900 and 1024×700.
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { after, before, describe, it } from 'node:test';
import { openComponentPage, runWith } from './component-page.mjs';
import { expectSoon, shoot } from './stack.mjs';
import { startTarget } from './sandbox-page.mjs';

// A 24×16 PNG of one colour, made here so the test ships no binary file.
function png(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const VIEWPORTS = [
  { width: 1440, height: 900 },
  { width: 1024, height: 700 },
];

describe('the response viewer in the browser', () => {
  let harness;
  let page;
  let target;
  const editorShows = (text) => expectSoon(() => page.locator('app-response .cm-content').innerText(), text);
  const pressedView = () => page.locator('.rv-view[aria-pressed="true"]').innerText();
  const shots = async (name) => {
    for (const viewport of VIEWPORTS) {
      await page.setViewportSize(viewport);
      await shoot(page, `response-${name}-${viewport.width}x${viewport.height}`);
    }
    await page.setViewportSize(VIEWPORTS[0]);
  };

  before(async () => {
    harness = await openComponentPage();
    page = harness.page;
    target = await startTarget();
  });
  after(async () => {
    await harness?.close();
    await target?.close();
  });

  it('shows the empty state before a send', async () => {
    await harness.setRun(null);
    await page.getByText('Press Send to see the response here').waitFor();
    await shots('empty');
  });

  it('shows JSON in Pretty without changing a value, the exact body in Raw, and copies it', async () => {
    const body = '{"id":12345678901234567890,"price":1.50,"n":1e3,"name":"caf\\u00e9","tags":[],"a":1,"a":2}';
    await harness.setRun(runWith({ body, size: body.length }));
    await page.locator('.rv-status', { hasText: '200 OK' }).waitFor();
    assert.equal(await pressedView(), 'Pretty');
    await editorShows(
      '{\n  "id": 12345678901234567890,\n  "price": 1.50,\n  "n": 1e3,\n  "name": "caf\\u00e9",\n  "tags": [],\n  "a": 1,\n  "a": 2\n}',
    );
    await shots('json-pretty');
    await page.getByRole('button', { name: 'Raw', exact: true }).click();
    await page.locator('.rv-view[aria-pressed="true"]', { hasText: 'Raw' }).waitFor();
    await editorShows(body);

    await harness.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.server.origin });
    await page.getByRole('button', { name: 'Copy', exact: true }).click();
    await page.locator('.vl-toast', { hasText: 'Response copied.' }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), body);
  });

  it('downloads the body under the last path segment with .json added', async () => {
    const downloading = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Download', exact: true }).click();
    const file = await downloading;
    assert.equal(file.suggestedFilename(), 'users.json');
  });

  it('previews HTML in a sandboxed frame where nothing runs and nothing is fetched', async () => {
    const body =
      `<h1 style="color:red">Invoice 7</h1><p>Total <b>12.50</b></p>` +
      `<img src="${target.url}/pixel.png" alt="remote"><script>parent.postMessage('ran','*')</script>` +
      `<img src="x" onerror="parent.postMessage('handler','*')"><link rel="stylesheet" href="${target.url}/style.css">`;
    await page.evaluate(() => {
      window.frameMessages = [];
      window.addEventListener('message', (e) => window.frameMessages.push(e.data));
    });
    await harness.setRun(runWith({ content_type: 'text/html; charset=utf-8', body, final_url: 'http://127.0.0.1:9/invoice' }));
    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    const frame = page.locator('iframe[title="HTML preview"]');
    await frame.waitFor();
    assert.equal(await frame.getAttribute('sandbox'), '');
    const inner = page.frameLocator('iframe[title="HTML preview"]');
    await inner.getByRole('heading', { name: 'Invoice 7' }).waitFor();
    assert.equal(await inner.locator('h1').evaluate((h) => getComputedStyle(h).color), 'rgb(0, 0, 0)');
    // Scripts, handlers and subresources all come before the frame's load event.
    await (await (await frame.elementHandle()).contentFrame()).waitForLoadState('load');
    assert.deepEqual(await page.evaluate(() => window.frameMessages), []);
    assert.deepEqual(target.seen, []);
    await shots('html-preview');
    // Preview stays for the next HTML response.
    await harness.setRun(runWith({ content_type: 'text/html', body: '<p>next</p>' }));
    await page.frameLocator('iframe[title="HTML preview"]').getByText('next').waitFor();
    assert.equal(await pressedView(), 'Preview');
  });

  it('opens an image in Preview and shows the picture; JSON afterwards returns to Pretty', async () => {
    const picture = png(24, 16, [215, 31, 15]);
    await harness.setRun(
      runWith({
        content_type: 'image/png',
        is_text: false,
        body: null,
        body_base64: picture.toString('base64'),
        size: picture.length,
        body_size: picture.length,
        final_url: 'http://127.0.0.1:9/img/logo.png',
      }),
    );
    const img = page.getByRole('img', { name: 'Response image' });
    await img.waitFor();
    assert.equal(await pressedView(), 'Preview');
    assert.deepEqual(await img.evaluate((i) => [i.naturalWidth, i.naturalHeight]), [24, 16]);
    await shots('image');
    assert.equal(await page.getByRole('button', { name: 'Copy', exact: true }).isDisabled(), true);
    const downloading = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Download', exact: true }).click();
    const file = await downloading;
    assert.equal(file.suggestedFilename(), 'logo.png');

    await harness.setRun(runWith({ body: '{"ok":true}' }));
    await page.locator('app-response .cm-content', { hasText: '"ok": true' }).waitFor();
    assert.equal(await pressedView(), 'Pretty');
  });

  it('opens a 10 MiB JSON body in Raw and re-indents it only when Pretty is chosen', async () => {
    const row = '{"id":12345678901234567890,"name":"row","price":1.50},';
    const body = `[${row.repeat(Math.floor((10 * 1024 * 1024) / row.length))}{}]`;
    const took = await page.evaluate(
      (run) => window.velmoraHarness.openRun(run),
      runWith({ body, size: body.length, body_size: body.length, truncated: true }),
    );
    assert.ok(took < 15000, `opening took ${took} ms`);
    assert.equal(await pressedView(), 'Raw');
    await page.getByText('Only the first 10 MB are shown.').waitFor();
    assert.equal(await page.locator('.rv-fact').nth(1).innerText(), '10.00 MB');
    await shots('large-raw');
    await page.evaluate(() => window.velmoraHarness.showView('Pretty'));
    const start = await page.locator('app-response .cm-content .cm-line').first().innerText();
    assert.equal(start, '[');
    await page.locator('app-response .cm-content', { hasText: '"id": 12345678901234567890' }).first().waitFor();
  });

  it('shows the sections of a response with cookies, tests and a console, and a failed send', async () => {
    const run = runWith(
      {
        status: 404,
        status_text: 'Not Found',
        body: '{"error":"no such user"}',
        cookies: [{ name: 'sid', value: 'abc', path: '/', expires: null, http_only: true, secure: true, same_site: 'Lax' }],
        redirects: [{}],
      },
      {
        scripts: {
          tests: [
            { name: 'status is 200', passed: false, error: 'expected 404 to equal 200', script: 'Post-response' },
            { name: 'has a body', passed: true, error: null, script: 'Post-response' },
          ],
          logs: [{ level: 'warn', text: 'slow answer', script: 'Post-response' }],
          errors: [],
        },
      },
    );
    await harness.setRun(run);
    await page.getByRole('button', { name: '1/2 tests' }).click();
    await page.getByRole('region', { name: 'Test results' }).waitFor();
    await shots('tests');
    await page.getByRole('button', { name: /^Cookies/ }).click();
    await page.getByRole('cell', { name: 'HttpOnly Secure Lax' }).waitFor();
    await shots('cookies');
    await page.getByRole('button', { name: 'Console' }).click();
    await page.getByText('1 redirect(s) followed').waitFor();
    assert.match(
      await page.locator('.rv-raw').innerText(),
      /^GET http:\/\/127\.0\.0\.1:9\/v1\/users\?page=2\nAccept: \*\/\*\n\n\nHTTP 404 Not Found\n/,
    );
    await shots('console');

    // 20,000 results, four of them failed far down the list: the counts cover all of them,
    // the list a hundred with the failures on top.
    const failed = new Set([4_321, 9_999, 15_000, 19_999]);
    const many = Array.from({ length: 20_000 }, (_, i) =>
      failed.has(i)
        ? { name: `item ${i} is valid`, passed: false, error: `expected item ${i} to be valid`, script: 'Post-response' }
        : { name: `item ${i} is valid`, passed: true, error: null, script: 'Post-response' },
    );
    await harness.setRun(runWith({}, { scripts: { tests: many, logs: [], errors: [] } }));
    await page.getByRole('button', { name: '19996/20000 tests' }).click();
    await page.getByText('19900 more passed tests are not listed.').waitFor();
    assert.equal(await page.locator('.rt-row').count(), 100);
    assert.deepEqual((await page.locator('.rt-row .rt-name').allInnerTexts()).slice(0, 5), [
      'item 4321 is valid',
      'item 9999 is valid',
      'item 15000 is valid',
      'item 19999 is valid',
      'item 0 is valid',
    ]);
    assert.deepEqual(await page.locator('.rt-row:has(.rt-fail) .rt-error').allInnerTexts(), [
      'expected item 4321 to be valid',
      'expected item 9999 to be valid',
      'expected item 15000 to be valid',
      'expected item 19999 to be valid',
    ]);
    assert.equal(await page.locator('.ui-bar-open').innerText(), 'Tests\n19996/20000');
    await shots('many-tests');

    // Beside them a noisy script: 600 console lines of 30,000 characters. The console draws
    // the first hundred, each cut to 500 characters with a note of the rest.
    const noisy = Array.from({ length: 600 }, (_, i) => ({
      level: i % 3 === 0 ? 'error' : 'log',
      text: `line ${i} `.padEnd(30_000, '='),
      script: 'Post-response',
    }));
    await harness.setRun(runWith({}, { scripts: { tests: many, logs: noisy, errors: [] } }));
    await page.getByRole('button', { name: '19996/20000 tests' }).click();
    await page.getByText('500 more lines are not listed.').waitFor();
    assert.equal(await page.locator('.rt-row').count(), 100);
    assert.equal(await page.locator('.rt-console .rt-label').count(), 100);
    const drawn = await page.locator('.rt-console > span:not(.rt-label):not(.rt-more)').allInnerTexts();
    assert.deepEqual(
      drawn.map((t) => t.length),
      Array(100).fill(500),
    );
    assert.equal(drawn[99], 'line 99 '.padEnd(500, '='));
    assert.deepEqual([...new Set(await page.locator('.rt-console .rt-more').allInnerTexts())], ['… (29500 more characters)']);
    assert.equal(await page.locator('.rt-console .rt-log-error').count(), 34);
    await shots('noisy-console');

    await harness.setRun({
      sending: false,
      outcome: { ...run.outcome, response: null, error: { code: 'blocked_network', message: 'This address is private.' } },
    });
    await page.getByText('Could not send the request').waitFor();
    await page.getByText('The Velmora cloud only calls public addresses.', { exact: false }).waitFor();
    await shots('error');
  });
});
