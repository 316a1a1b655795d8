#!/usr/bin/env node
// The lossless JSON re-indenter on a 10 MiB text, beside JSON.parse of the same text, in
// headless Chromium. Texts: the same data compact and already indented.
//
//   node bench/client/reindent.mjs [rounds=9] [mib=10]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(join(repo, 'client/package.json'));
const { chromium } = require('playwright-core');
const { transformSync } = require('esbuild');
const rounds = Number(process.argv[2] ?? 9);
const mib = Number(process.argv[3] ?? 10);
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'];

const source = readFileSync(join(repo, 'client/src/app/workbench/code-editor/json-indent.ts'), 'utf8');
const { code } = transformSync(source, { loader: 'ts', format: 'iife', globalName: 'jsonIndent' });

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
const page = await browser.newPage();
await page.addScriptTag({ content: code });
const results = await page.evaluate(
  ({ rounds, size }) => {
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
    // A body read from the network or the editor is one flat string; a joined template literal
    // is not, and reading a character of it costs more.
    const flat = (s) => new TextDecoder().decode(new TextEncoder().encode(s));
    const compact = flat(`[${items.join(',')}]`);
    const indented = flat(jsonIndent.reindentJson(compact) ?? '');
    if (indented === '') throw new Error('the generated text is not valid JSON');
    const time = (f) => {
      const start = performance.now();
      const out = f();
      if (typeof out === 'string') out.charCodeAt(out.length >> 1);
      return performance.now() - start;
    };
    const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
    const run = (text) => {
      const parse = [];
      const reindent = [];
      const roundTrip = [];
      for (let r = 0; r < rounds; r++) {
        parse.push(time(() => JSON.parse(text)));
        reindent.push(time(() => jsonIndent.reindentJson(text)));
        roundTrip.push(time(() => JSON.stringify(JSON.parse(text), null, 2)));
      }
      return { chars: text.length, parse: median(parse), reindent: median(reindent), roundTrip: median(roundTrip) };
    };
    return { compact: run(compact), indented: run(indented) };
  },
  { rounds, size: mib * 1024 * 1024 },
);
await browser.close();

console.log(`| input | chars | JSON.parse | reindentJson | ratio | parse + stringify (lossy) |`);
console.log(`|---|---|---|---|---|---|`);
for (const [name, r] of Object.entries(results)) {
  console.log(
    `| ${name} | ${r.chars.toLocaleString('en')} | ${r.parse.toFixed(0)} ms | ${r.reindent.toFixed(0)} ms | ` +
      `${(r.reindent / r.parse).toFixed(2)}x | ${r.roundTrip.toFixed(0)} ms |`,
  );
}
console.log(`medians of ${rounds} rounds; goal: reindentJson within 2x of JSON.parse`);
