#!/usr/bin/env node
// The Pretty view's document of a 10 MiB compact JSON body, made four ways in headless
// Chromium, the code editor's state included (the editor keeps its document as a tree of runs
// of lines):
//
// - runs: the re-indenter's lines cut in runs of a leaf's size, each made a leaf and the leaves
//   joined into the document (what the viewer does);
// - lines: the re-indenter's lines as one list, which the editor cuts into leaves (what the
//   viewer did before);
// - joined: the re-indented text joined into one string, which the editor splits into lines
//   again (what the viewer did before that);
// - floor: the editor handed the finished text, as the viewer bench's bare editor view is.
//
// The re-indenter and the editor's state are bundled and minified by esbuild, as the client's
// build ships them. Each road runs in a timer task of its own, in turns, a pause between them,
// and is timed twice: by the page's clock, and as the processor time of the page's thread (the
// browser's own ThreadTime metric, read just before and after). Warm-up rounds are not counted.
//
//   node bench/client/pretty-doc.mjs [--check] [rounds=9] [mib=10] [warmup=2]
//
// With --check it bundles the code and loads it and the body's maker into the browser, then stops.
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumLaunch } from '../../scripts/chromium.mjs';
import { BROWSER_FLAGS, conditions, load } from './run-conditions.mjs';
import { addCompactRecords } from './json-body.mjs';
import { benchArgs, setUpDone } from './bench-args.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(join(repo, 'client/package.json'));
const { chromium } = require('playwright-core');
const { buildSync } = require('esbuild');
const {
  check,
  values: { rounds, mib, warmup },
} = benchArgs([
  { name: 'rounds', fallback: 9 },
  { name: 'mib', fallback: 10 },
  { name: 'warmup', fallback: 2 },
]);
const before = load();

const bundle = buildSync({
  stdin: {
    contents: `export { EditorState, Text } from '@codemirror/state';
export { reindentJson, reindentJsonGroups, reindentJsonLines } from './src/app/workbench/code-editor/json-indent';
export { RUN_LINES, docOfRuns } from './src/app/workbench/code-editor/line-runs';`,
    resolveDir: join(repo, 'client'),
    loader: 'ts',
  },
  bundle: true,
  minify: true,
  format: 'iife',
  globalName: 'prettyDoc',
  target: 'es2022',
  write: false,
  logLevel: 'silent',
});

const browser = await chromium.launch(chromiumLaunch(BROWSER_FLAGS));
const page = await browser.newPage();
await page.addScriptTag({ content: bundle.outputFiles[0].text });
await addCompactRecords(page);
if (check) {
  await browser.close();
  setUpDone();
  process.exit(0);
}
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
await page.exposeFunction('velmoraThreadTime', async () => {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'ThreadTime').value * 1000;
});

const results = await page.evaluate(
  async ({ size, rounds, warmup }) => {
    const { EditorState, Text, reindentJson, reindentJsonGroups, reindentJsonLines, RUN_LINES, docOfRuns } = window.prettyDoc;
    // The viewer bench's body.
    const body = window.compactRecords(size);
    // One flat string, as the viewer bench's floor text (the viewer's document written out, made
    // flat by the first read) is.
    const text = JSON.parse(JSON.stringify(reindentJson(body)));
    const roads = {
      runs: () => EditorState.create({ doc: docOfRuns(reindentJsonGroups(body, RUN_LINES, Text.of)) }),
      lines: () => EditorState.create({ doc: Text.of(reindentJsonLines(body)) }),
      joined: () => EditorState.create({ doc: reindentJson(body) }),
      floor: () => EditorState.create({ doc: text }),
    };
    const pause = () => new Promise((done) => setTimeout(done, 50));
    const task = (f) =>
      new Promise((done) =>
        setTimeout(() => {
          const start = performance.now();
          const state = f();
          const wall = performance.now() - start;
          if (state.doc.length !== text.length) throw new Error('the document is not the re-indented text');
          done(wall);
        }),
      );
    const wall = {};
    const cpu = {};
    for (let r = 0; r < warmup + rounds; r++) {
      // Every road first in its turn, so none always meets the garbage of the same other.
      const order = Object.keys(roads);
      for (let s = 0; s < r % order.length; s++) order.push(order.shift());
      for (const road of order) {
        await pause();
        const startCpu = await window.velmoraThreadTime();
        const took = await task(roads[road]);
        const used = (await window.velmoraThreadTime()) - startCpu;
        if (r < warmup) continue;
        (wall[road] ??= []).push(took);
        (cpu[road] ??= []).push(used);
      }
    }
    return { chars: body.length, prettyChars: text.length, lines: text.split('\n').length, wall, cpu };
  },
  { size: mib * 1024 * 1024, rounds, warmup },
);
const said = await conditions(browser, {
  flags: BROWSER_FLAGS,
  before,
  notes: [`${rounds} rounds after ${warmup} warm-up rounds`],
});
await browser.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const ms = (x) => `${x.toFixed(0)} ms`;
console.log(said);
console.log(
  `body ${results.chars.toLocaleString('en')} chars; Pretty text ${results.prettyChars.toLocaleString('en')} chars in ${results.lines.toLocaleString('en')} lines\n`,
);
console.log('| road | wall | processor time | wall / floor | processor time / floor | wall by round |');
console.log('|---|---|---|---|---|---|');
const floor = { wall: median(results.wall.floor), cpu: median(results.cpu.floor) };
for (const road of ['runs', 'lines', 'joined', 'floor']) {
  const wall = median(results.wall[road]);
  const cpu = median(results.cpu[road]);
  console.log(
    `| ${road} | ${ms(wall)} | ${ms(cpu)} | ${(wall / floor.wall).toFixed(2)}x | ${(cpu / floor.cpu).toFixed(2)}x | ${results.wall[road].map((x) => x.toFixed(0)).join(', ')} |`,
  );
}
console.log('medians');
