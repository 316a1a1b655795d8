#!/usr/bin/env node
// The lossless JSON re-indenter on a 10 MiB text, beside JSON.parse of the same text, in
// headless Chromium. Texts: the same data compact and already indented, each one flat string.
// The re-indenter is bundled and minified by esbuild, as the client's build ships it.
//
// Every call runs in a task of its own and is timed twice: by the page's clock (wall time,
// which on a loaded machine includes waiting for a core) and as the processor time of the
// page's thread, from the browser's trace (the thread duration of the timer task that made the
// call). Warm-up rounds come first and are not counted; the very first call, made while the
// engine still runs the code unoptimised, is shown apart, since it is the one a user's first
// Pretty view of such a body makes.
//
//   node bench/client/reindent.mjs [--check] [rounds=9] [mib=10] [warmup=2]
//
// With --check it bundles the re-indenter and loads it into the browser, then stops.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { benchArgs, setUpDone } from './bench-args.mjs';
import { chromiumLaunch } from '../../scripts/chromium.mjs';
import { BROWSER_FLAGS, conditions, load } from './run-conditions.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(join(repo, 'client/package.json'));
const { chromium } = require('playwright-core');
const { transformSync } = require('esbuild');
const {
  check,
  values: { rounds, mib, warmup },
} = benchArgs([
  { name: 'rounds', fallback: 9 },
  { name: 'mib', fallback: 10 },
  { name: 'warmup', fallback: 2 },
]);
const before = load();

const source = readFileSync(join(repo, 'client/src/app/workbench/code-editor/json-indent.ts'), 'utf8');
const { code } = transformSync(source, { loader: 'ts', format: 'iife', globalName: 'jsonIndent', minify: true, target: 'es2022' });

const browser = await chromium.launch(chromiumLaunch(BROWSER_FLAGS));
const page = await browser.newPage();
await page.addScriptTag({ content: code });
if (check) {
  await browser.close();
  setUpDone();
  process.exit(0);
}
await page.evaluate((size) => {
  // Records like an API answer: numbers written as servers write them, strings with escapes, nesting.
  const items = [];
  let length = 2;
  for (let k = 0; length < size; k++) {
    const item =
      `{"id":${k + 1}0000000000000001,"uuid":"${k.toString(16).padStart(8, '0')}-4a1b-9c2d","name":"Item \\"${k}\\" \\u00e9 \\/ path",` +
      `"price":${k % 100}.50,"ratio":1e-3,"tags":["x","y",${k % 7}],"active":${k % 2 === 0},"nested":{"a":null,"b":[1,2,{"c":"deep"}],"e":{}}}`;
    items.push(item);
    length += item.length + 1;
  }
  // A body as the client holds it is one flat string made by JSON.parse (a field of the
  // sender's reply) or written out by the editor; a joined template literal is not, and a string
  // made by TextDecoder is read a character at a time more slowly: either costs the pass more.
  const flat = (s) => JSON.parse(JSON.stringify(s));
  const compact = flat(`[${items.join(',')}]`);
  const first = performance.now();
  const indented = jsonIndent.reindentJson(compact);
  window.firstCall = performance.now() - first;
  if (indented === null) throw new Error('the generated text is not valid JSON');
  window.texts = { compact, indented: flat(indented) };
}, mib * 1024 * 1024);

const cdp = await page.context().newCDPSession(page);
const events = [];
cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
const traced = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
await cdp.send('Tracing.start', { categories: 'devtools.timeline', transferMode: 'ReportEvents' });
const calls = await page.evaluate(
  async ({ rounds, warmup }) => {
    const calls = [];
    // One call in a timer task of its own; the timer's id names the task in the trace.
    const call = (input, road, f) =>
      new Promise((done) => {
        const id = setTimeout(() => {
          const start = performance.now();
          const out = f();
          if (typeof out === 'string') out.charCodeAt(out.length >> 1);
          calls.push({ id, input, road, wall: performance.now() - start });
          setTimeout(done, 10);
        });
      });
    for (const [input, text] of Object.entries(window.texts)) {
      for (let r = 0; r < warmup + rounds; r++) {
        const counted = r >= warmup ? input : null;
        await call(counted, 'parse', () => JSON.parse(text));
        await call(counted, 'reindent', () => jsonIndent.reindentJson(text));
      }
    }
    // Apart: the lossy road leaves hundreds of megabytes for the collector, which would fall
    // on whatever runs next.
    for (const [input, text] of Object.entries(window.texts)) {
      for (let r = 0; r < rounds; r++) await call(input, 'roundTrip', () => JSON.stringify(JSON.parse(text), null, 2));
    }
    return calls.filter((c) => c.input !== null);
  },
  { rounds, warmup },
);
const firstCall = await page.evaluate(() => window.firstCall);
const chars = await page.evaluate(() => Object.fromEntries(Object.entries(window.texts).map(([k, t]) => [k, t.length])));
await cdp.send('Tracing.end');
await traced;
const said = await conditions(browser, {
  flags: BROWSER_FLAGS,
  before,
  notes: [`${rounds} rounds after ${warmup} warm-up rounds`, 'code bundled and minified by esbuild'],
});
await browser.close();

// Processor time of the page's thread per timer task, in milliseconds.
const cpu = new Map();
for (const e of events) if (e.name === 'TimerFire' && e.tdur !== undefined) cpu.set(e.args?.data?.timerId, e.tdur / 1000);
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const figure = (input, road, key) => median(calls.filter((c) => c.input === input && c.road === road).map(key));
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} ms` : 'n/a');

console.log(said);
console.log(`| input | chars | JSON.parse | reindentJson | ratio | processor time: JSON.parse | reindentJson | ratio | parse + stringify (lossy) |`);
console.log(`|---|---|---|---|---|---|---|---|---|`);
for (const input of Object.keys(chars)) {
  const wall = (road) => figure(input, road, (c) => c.wall);
  const thread = (road) => figure(input, road, (c) => cpu.get(c.id) ?? NaN);
  console.log(
    `| ${input} | ${chars[input].toLocaleString('en')} | ${ms(wall('parse'))} | ${ms(wall('reindent'))} | ` +
      `${(wall('reindent') / wall('parse')).toFixed(2)}x | ${ms(thread('parse'))} | ${ms(thread('reindent'))} | ` +
      `${(thread('reindent') / thread('parse')).toFixed(2)}x | ${ms(wall('roundTrip'))} |`,
  );
}
console.log(`first call of the page (compact text, unoptimised code): ${ms(firstCall)}`);
console.log(`medians; goal: reindentJson within 2x of JSON.parse`);
