#!/usr/bin/env node
// Every chunk the built client fetches when a new user first opens a workspace, and what on that
// screen each one draws. Run against the real backend stand-in (the browser tests' stack), in
// headless Chromium with a fresh profile per screen:
//
// 1. empty workspace: from the workspaces page's cards drawn (it fetches the workspace page's
//    code then, ahead of the click) through the click on a new user's own workspace's card to
//    that workspace (an empty tree, an empty tab area);
// 2. workspace with a collection: the same from another new user's card, whose workspace holds a
//    collection with a folder and a request (the tree's rows);
// 3. request tab: then, its collection and folder opened, the click on that request in the tree
//    (its tab, builder and response).
//
// Each chunk's modules come from the build's metafile: a component (or directive) is drawn when
// its selector matches an element of the page once the screen has settled; the code a screen
// needs is what the drawn components and the start script import statically, not counting the
// components that are not drawn (nor what only they import). A chunk of which nothing is needed
// draws nothing on that screen; it should load only when its part is first shown. The figures
// are brotli sizes at quality 11, each chunk's shared out over its modules by their bytes.
//
//   node bench/client/first-open.mjs [--check] [dist]
//
// Without `dist` the client is built here as it ships, with its metafile, into a scratch folder
// removed at the end; a `dist` given must have the metafile beside it (`stats.json`). Run it in a
// network namespace of its own: the backend stand-in takes the local build's fixed ports. The
// backend comes from VELMORA_BACKEND or build/backend/velmora-backend, as for the tests. With
// --check it finds the build tools (or the metafile), starts and stops the stack, and measures
// nothing.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { benchArgs, setUpDone } from './bench-args.mjs';
import { buildClient, buildTools } from './client-build.mjs';
import { load } from './run-conditions.mjs';
import { scratchFolder } from './scratch.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { check, values } = benchArgs([{ name: 'dist', kind: 'path' }]);
let dist = values.dist && resolve(values.dist);
if (dist && !existsSync(join(dist, '..', 'stats.json'))) {
  console.error(`first-open.mjs: no metafile at ${join(dist, '..', 'stats.json')}; leave out dist to build one`);
  process.exit(1);
}
if (!dist) {
  const out = join(scratchFolder('velmora-first-open-'), 'build');
  if (check) buildTools(join(repo, 'client'));
  else buildClient(join(repo, 'client'), out, { configuration: 'local', stats: true, shipped: true });
  // A check serves the checkout's own build: the stack needs a client to start.
  dist = check ? join(repo, 'client/dist/client/browser') : join(out, 'browser');
}
process.env.VELMORA_CLIENT_DIST = dist;
const { startStack } = await import('../../client/e2e/stack.mjs');
if (check) {
  await (await startStack()).stop();
  setUpDone();
  process.exit(0);
}
const statsFile = join(dist, '..', 'stats.json');
const { newPerson, post, signInAs } = await import('../../client/e2e/people.mjs');

const brotli = (buf) =>
  brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: buf.length } }).length;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const { inputs, outputs } = JSON.parse(readFileSync(statsFile, 'utf8'));

const isLibrary = (path) => path.includes('node_modules/');
const shortName = (path) => {
  const at = path.lastIndexOf('node_modules/');
  if (at < 0) return path.replace(/^src\/app\//, '');
  const [scope, name] = path.slice(at + 'node_modules/'.length).split('/');
  return scope.startsWith('@') ? `${scope}/${name}` : scope;
};

// The selector of each of the client's own components and directives, from its source.
const selectors = new Map();
for (const path of Object.keys(inputs)) {
  if (isLibrary(path) || !path.endsWith('.ts') || !existsSync(join(repo, 'client', path))) continue;
  const source = readFileSync(join(repo, 'client', path), 'utf8');
  for (const m of source.matchAll(/@(?:Component|Directive)\(\{[^]*?selector: '([^']+)'/g)) selectors.set(path, m[1]);
}

const staticImports = (path) => (inputs[path]?.imports ?? []).filter((i) => i.kind === 'import-statement').map((i) => i.path);

/** The modules a screen needs: the start script's and the drawn components', with their static imports. */
function needed(drawn) {
  const seen = new Set();
  const stack = Object.values(outputs)
    .filter((o) => o.entryPoint === 'src/main.ts')
    .map((o) => o.entryPoint)
    .concat([...drawn]);
  while (stack.length) {
    const path = stack.pop();
    if (seen.has(path) || (selectors.has(path) && !drawn.has(path))) continue;
    seen.add(path);
    stack.push(...staticImports(path));
  }
  return seen;
}

const chunkSizes = new Map();
function chunkSize(name) {
  if (!chunkSizes.has(name)) chunkSizes.set(name, brotli(readFileSync(join(dist, name))));
  return chunkSizes.get(name);
}

/** One line per fetched chunk: its size, what it draws, what it holds that the screen does not need. */
function report(title, chunks, drawn) {
  const need = needed(drawn);
  const lines = [];
  let idle = 0;
  let idleBytes = 0;
  let total = 0;
  for (const name of chunks) {
    const out = outputs[name];
    const br = chunkSize(name);
    total += br;
    const modules = Object.entries(out?.inputs ?? {});
    const bytes = modules.reduce((n, [, i]) => n + i.bytesInOutput, 0) || 1;
    const share = (list) => (br * list.reduce((n, [, i]) => n + i.bytesInOutput, 0)) / bytes;
    const draws = modules.filter(([p]) => drawn.has(p)).map(([p]) => selectors.get(p));
    const uses = modules.filter(([p]) => need.has(p) && !drawn.has(p));
    const spare = modules.filter(([p]) => !need.has(p));
    const notDrawn = spare.filter(([p]) => selectors.has(p)).map(([p]) => selectors.get(p));
    let what;
    if (draws.length) what = `draws ${draws.join(', ')}`;
    else if (uses.length) what = `code the drawn parts use: ${[...new Set(uses.map(([p]) => shortName(p)))].slice(0, 6).join(', ')}`;
    else {
      what = 'DRAWS NOTHING on this screen';
      idle++;
    }
    const spareBr = share(spare);
    idleBytes += spareBr;
    const tail = spare.length
      ? `; not needed here ${kb(spareBr)}${notDrawn.length ? ` (not drawn: ${notDrawn.join(', ')})` : ''}${
          spare.length - notDrawn.length ? ` (${spare.length - notDrawn.length} other modules)` : ''
        }`
      : '';
    lines.push(`  ${name} ${kb(br)}: ${what}${tail}`);
  }
  console.log(`\n${title}: ${chunks.length} chunks, ${kb(total)} brotli, of which not needed on this screen ${kb(idleBytes)}`);
  console.log(lines.join('\n'));
  return idle;
}

/** The own components whose selectors match an element of the page now. */
async function drawnNow(page) {
  const entries = [...selectors];
  const hits = await page.evaluate((list) => list.map((s) => document.querySelector(s) !== null), entries.map(([, s]) => s));
  return new Set(entries.filter((_, i) => hits[i]).map(([p]) => p));
}

/** Settles the page: no request for half a second and two frames drawn. */
async function settle(page) {
  await page.waitForLoadState('networkidle');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const before = load();
const stack = await startStack();
let idle = 0;
try {
  // Each script fetched, with when it was asked for (milliseconds since the epoch).
  const fetched = (page) => {
    const list = [];
    page.on('requestfinished', (r) => {
      const url = new URL(r.url());
      if (url.origin !== stack.clientOrigin || !url.pathname.endsWith('.js')) return;
      list.push({ chunk: url.pathname.slice(1), at: r.timing().startTime });
    });
    return list;
  };
  /**
   * A fresh browser on the workspaces page, signed in as `session`; answers the page and the
   * list of what it fetches from the moment its cards are drawn, when it fetches the workspace
   * page's code ahead of the click.
   */
  const openIndex = async (context, session) => {
    const page = await signInAs(stack, context, session);
    page.setDefaultTimeout(20000);
    await page.addInitScript(() => {
      const cards = new MutationObserver(() => {
        if (!document.querySelector('.ws-card')) return;
        window.cardsAt = performance.timeOrigin + performance.now();
        cards.disconnect();
      });
      cards.observe(document, { childList: true, subtree: true });
    });
    const all = fetched(page);
    await page.goto(`${stack.clientOrigin}/workspaces`);
    await page.locator('.ws-card').first().waitFor();
    const cardsAt = await page.evaluate(() => window.cardsAt);
    await settle(page);
    return { page, list: { get chunks() { return all.filter((f) => f.at >= cardsAt).map((f) => f.chunk); } } };
  };

  const ada = await newPerson(stack, { name: 'Ada Lovelace', email: 'ada@example.com' });
  {
    const { page, list } = await openIndex(stack.context, ada);
    await page.locator('.ws-card').first().click();
    await page.getByText('No collections yet').waitFor();
    await page.getByText('Open a request').waitFor();
    await settle(page);
    idle += report('1. empty workspace, first open', [...new Set(list.chunks)], await drawnNow(page));
  }

  const grace = await newPerson(stack, { name: 'Grace Hopper', email: 'grace@example.com' });
  const own = (await post('workspace_list', {}, grace.token)).data[0].id;
  const { data: collection } = await post('collection_store', { workspace_id: own, name: 'Shop API' }, grace.token);
  const { data: folder } = await post(
    'collection_item_store',
    { collection_id: collection.id, parent_id: null, type: 'folder', name: 'Users' },
    grace.token,
  );
  await post(
    'collection_item_store',
    {
      collection_id: collection.id,
      parent_id: folder.id,
      type: 'request',
      name: 'List users',
      request: { method: 'GET', url: 'https://api.example.com/users' },
    },
    grace.token,
  );
  {
    const { page, list } = await openIndex(await stack.newContext(), grace);
    await page.locator('.ws-card').first().click();
    await page.getByRole('treeitem', { name: /Shop API/ }).waitFor();
    await page.getByText('Open a request').waitFor();
    await settle(page);
    idle += report('2. workspace with a collection, first open', [...new Set(list.chunks)], await drawnNow(page));

    await page.getByRole('treeitem', { name: /Shop API/ }).click();
    await page.getByRole('treeitem', { name: /Users/ }).click();
    await page.getByRole('treeitem', { name: /List users/ }).waitFor();
    await settle(page);
    const from = list.chunks.length;
    await page.getByRole('treeitem', { name: /List users/ }).click();
    await page.locator('app-builder').waitFor();
    await page.locator('app-response').waitFor();
    await settle(page);
    idle += report('3. then its request opened in a tab', [...new Set(list.chunks.slice(from))], await drawnNow(page));
  }
} finally {
  await stack.stop();
}
console.log(`\nload average (1 / 5 / 15 min) ${before} before, ${load()} after`);
console.log(`goal: no chunk that draws nothing on its screen (${idle === 0 ? 'met' : `${idle} chunks draw nothing`})`);
