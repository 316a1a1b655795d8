#!/usr/bin/env node
// Sizes of the built web client (raw and brotli) and the sign-in page's load time to
// interactive in headless Chromium. When the build left its esbuild metafile beside the
// folder (`ng build --stats-json` writes `stats.json` there), the code is also split into the
// client's own (its scripts, style sheet, entry page, icon and sandbox worker, each apart) and
// each library's share, and the sign-in route is checked for the editor.
//
//   node bench/client/bench.mjs [--check] [dist] [loads=10]
//
// Without `dist` the client is built here as it ships (the local configuration, the sandbox
// worker, the first screen) with its metafile, into a scratch folder removed at the end; with
// it, that folder is measured (client/dist/client/browser is what scripts/build made). With
// --check it finds the build tools (or the folder), starts and stops the file server and the
// browser, and measures nothing.
import { existsSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, extname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { chromiumLaunch } from '../../scripts/chromium.mjs';
import { startServer } from '../../scripts/serve-client.mjs';
import { benchArgs, setUpDone } from './bench-args.mjs';
import { buildClient, buildTools } from './client-build.mjs';
import { BROWSER_FLAGS } from './run-conditions.mjs';
import { scratchFolder } from './scratch.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = createRequire(join(repo, 'client/package.json'))('playwright-core');
const { check, values } = benchArgs([
  { name: 'dist', kind: 'path' },
  { name: 'loads', fallback: 10 },
]);
const { loads } = values;
const given = values.dist && resolve(values.dist);
if (given && !existsSync(join(given, 'index.html'))) {
  console.error(`bench.mjs: no client build in ${given}`);
  process.exit(1);
}
const scratch = scratchFolder('velmora-client-bench-');
if (check) {
  if (!given) buildTools(join(repo, 'client'));
  const server = await startServer({ port: 0, host: '127.0.0.1', dir: given ?? scratch });
  const browser = await chromium.launch(chromiumLaunch(BROWSER_FLAGS));
  await browser.close();
  server.close();
  setUpDone();
  process.exit(0);
}
if (!given) buildClient(join(repo, 'client'), join(scratch, 'build'), { configuration: 'local', stats: true, shipped: true });
const dist = given ?? join(scratch, 'build/browser');

const brotli = (buf) =>
  brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: buf.length } }).length;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? walk(full) : [full];
  });
}

function sizes(files) {
  let raw = 0;
  let br = 0;
  for (const f of files) {
    const buf = readFileSync(f);
    raw += buf.length;
    br += brotli(buf);
  }
  return { count: files.length, raw, br };
}

const all = walk(dist);
const fonts = all.filter((f) => extname(f) === '.woff2');
const code = all.filter((f) => extname(f) !== '.woff2');
const sum = { all: sizes(all), code: sizes(code), fonts: sizes(fonts) };

const server = await startServer({ port: 0, host: '127.0.0.1', dir: dist });
const origin = `http://127.0.0.1:${server.address().port}`;
const times = [];
let initial = null;
for (let i = 0; i < loads; i++) {
  const profile = join(scratch, `profile-${i}`);
  const context = await chromium.launchPersistentContext(profile, chromiumLaunch(BROWSER_FLAGS));
  const page = await context.newPage();
  const fetched = new Set();
  page.on('requestfinished', (r) => {
    if (r.url().startsWith(origin)) fetched.add(new URL(r.url()).pathname);
  });
  await page.goto(`${origin}/login`, { waitUntil: 'commit' });
  await page.getByRole('button', { name: 'Sign in' }).waitFor();
  // Navigation start to the moment the form can be used, measured by the page's own clock.
  times.push(await page.evaluate(() => performance.now()));
  await page.waitForLoadState('networkidle');
  if (!initial) {
    const files = [...fetched].map((p) => join(dist, p === '/login' ? 'index.html' : p));
    initial = {
      code: sizes(files.filter((f) => extname(f) !== '.woff2')),
      fonts: sizes(files.filter((f) => extname(f) === '.woff2')),
      names: files.map((f) => relative(dist, f)),
    };
  }
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
server.closeAllConnections();
server.close();

times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const row = (name, s) => `| ${name} | ${s.count} | ${kb(s.raw)} | ${kb(s.br)} |`;
console.log(`client build: ${dist}\n`);
console.log('| part | files | raw | brotli |\n|---|---|---|---|');
console.log(row('whole client', sum.all));
console.log(row('  code (html, js, css, svg)', sum.code));
console.log(row('  fonts (woff2)', sum.fonts));
console.log(row('initial route /login: code', initial.code));
console.log(row('initial route /login: fonts', initial.fonts));
console.log(`\ninitial route files: ${initial.names.join(', ')}`);
const stats = join(dist, '..', 'stats.json');
if (existsSync(stats)) {
  // Each script's brotli size shared out over the modules it holds by their bytes in it.
  const { outputs } = JSON.parse(readFileSync(stats, 'utf8'));
  const owner = (input) => {
    const at = input.lastIndexOf('node_modules/');
    if (at < 0) return 'own code';
    const [scope, name] = input.slice(at + 'node_modules/'.length).split('/');
    return scope.startsWith('@') ? `${scope}/${name}` : scope;
  };
  const shares = new Map();
  const editorIn = new Set();
  for (const [name, out] of Object.entries(outputs)) {
    if (!name.endsWith('.js') || !existsSync(join(dist, name))) continue;
    const br = brotli(readFileSync(join(dist, name)));
    const inputs = Object.entries(out.inputs ?? {});
    const total = inputs.reduce((n, [, i]) => n + i.bytesInOutput, 0) || 1;
    for (const [input, { bytesInOutput }] of inputs) {
      const who = owner(input);
      shares.set(who, (shares.get(who) ?? 0) + (br * bytesInOutput) / total);
      if (who.startsWith('@codemirror/') || who.startsWith('@lezer/')) editorIn.add(name);
    }
  }
  const own = shares.get('own code') ?? 0;
  const libs = [...shares].filter(([who]) => who !== 'own code').sort((a, b) => b[1] - a[1]);
  const libTotal = libs.reduce((n, [, b]) => n + b, 0);
  // Whatever code is not a library's is the client's own: its scripts, the style sheet, the
  // entry page, the icon and the sandbox worker (built apart, so not in the metafile).
  const ownAll = sum.code.br - libTotal;
  const apart = (test) => sizes(code.filter((f) => test(relative(dist, f)))).br;
  const parts = [
    ['scripts', own],
    ['style sheet', apart((n) => n.endsWith('.css'))],
    ['entry page', apart((n) => n === 'index.html')],
    ['icon', apart((n) => n.endsWith('.svg'))],
    ['sandbox worker', apart((n) => n.endsWith('.js') && !(n in outputs))],
  ];
  console.log(`\nscripts by owner (brotli, shared out by bytes): own ${kb(own)}, libraries ${kb(libTotal)}`);
  console.log(`own code in all: ${kb(ownAll)} (${parts.map(([name, b]) => `${name} ${kb(b)}`).join(', ')}); libraries ${kb(libTotal)}`);
  for (const [who, b] of libs.filter(([, b]) => b >= 1024)) console.log(`  ${who} ${kb(b)}`);
  const early = initial.names.filter((n) => editorIn.has(n));
  console.log(`editor code on the sign-in route: ${early.length === 0 ? 'none' : early.join(', ')}`);
  console.log(`goal: own code <= 150 KB brotli (${kb(ownAll)})`);
}
console.log(`\nsign-in page load to interactive (${loads} cold loads): median ${median.toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times.at(-1).toFixed(0)} ms`);
console.log(`goals: initial route <= 150 KB brotli (${kb(initial.code.br + initial.fonts.br)}), whole client <= 500 KB brotli (${kb(sum.all.br)}; code alone ${kb(sum.code.br)})`);
