#!/usr/bin/env node
// A 10 MiB JSON response in the response viewer, in headless Chromium on the component page
// (client/e2e/harness, built here into a scratch folder, as the browser tests build it): the
// time from handing the viewer the run until its editor has drawn the body (it opens in Raw),
// then from choosing Pretty until the re-indented text is drawn; beside the floor, the same
// text loaded into a bare editor view with no facilities, and between the two the same text in
// an editor view with the code editor's fixed facilities and language (Raw: text, Pretty: JSON)
// but nothing of the viewer. The floors are drawn after the viewer has let its own editor go,
// so that they do not share the page with a 20 M-character document. Then the Tests section:
// from the click on the tests pill until the section is drawn, for runs of 20, 200 (as many as
// the section lists) and 20,000 results, and for 20,000 results beside a noisy script's console
// (600 lines of 30,000 characters). Rounds take turns; the first is a warm-up; medians count.
//
// Each editor step is timed twice: by the page's clock, and as the processor time the page's
// thread spent meanwhile (from the browser's own metrics, read just before and after the step).
// On the shared machine the wall time also holds every wait for a core, which moves a figure
// by a factor of two between rounds; the processor time moves much less.
//
// With `base` (the client folder of another checkout, with its node_modules), that checkout's
// component page is built and measured too, in the same browser, the two taking turns round by
// round, so that before and after meet the same load. The builds write only into the scratch
// folder, removed at the end, and neither checkout's client folder.
//
//   node bench/client/viewer.mjs [--check] [rounds=7] [mib=10] [base]
//
// With --check it finds the build tools of each checkout and starts and stops the browser,
// without building or measuring.
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumLaunch } from "../../scripts/chromium.mjs";
import { startServer } from "../../scripts/serve-client.mjs";
import { BROWSER_FLAGS, conditions, load } from "./run-conditions.mjs";
import { addCompactRecords } from "./json-body.mjs";
import { benchArgs, setUpDone } from "./bench-args.mjs";
import { buildClient, buildTools } from "./client-build.mjs";
import { scratchFolder } from "./scratch.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(repo, "client/package.json"));
const { chromium } = require("playwright-core");
const {
  check,
  values: { rounds, mib, base },
} = benchArgs([
  { name: "rounds", fallback: 7 },
  { name: "mib", fallback: 10 },
  { name: "base", kind: "path" },
]);
const FLAGS = [
  ...BROWSER_FLAGS,
  // Each step starts on a collected heap (below), so that none pays for the garbage of the one
  // before it: the viewer's Pretty view came right after the previous round's 20 M-character
  // editor view, the bare view after a one-line one.
  "--js-flags=--expose-gc",
];

// The component page as the browser tests build it (optimised), but into a folder of its own;
// with `base`, the same page of another checkout's client too.
const sides = [{ name: "this code", client: join(repo, "client") }];
if (base) sides.push({ name: "base", client: resolve(base) });
const out = scratchFolder("velmora-viewer-bench-");
for (const side of sides) buildTools(side.client);
for (const [k, side] of sides.entries()) {
  side.dir = join(out, String(k));
  if (check) continue;
  console.error(
    `building the component page of ${side.client} into ${side.dir}`,
  );
  buildClient(side.client, side.dir, { configuration: "harness" });
}

const before = load();
const browser = await chromium.launch(chromiumLaunch(FLAGS));
if (check) {
  await browser.close();
  setUpDone();
  process.exit(0);
}
for (const side of sides) {
  side.server = await startServer({
    port: 0,
    host: "127.0.0.1",
    dir: join(side.dir, "browser"),
  });
  // A context of its own, so that the two pages share no renderer process and no heap.
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 },
  });
  side.page = await context.newPage();
  await side.page.goto(`http://127.0.0.1:${side.server.address().port}/`);
  await side.page.waitForFunction(() => window.velmoraHarness !== undefined);
  // The processor time of the page's thread so far, in milliseconds. The browser reads it on
  // that thread between tasks, so a step's figure is the difference of two readings around it.
  const cdp = await side.page.context().newCDPSession(side.page);
  await cdp.send("Performance.enable");
  await side.page.exposeFunction("velmoraThreadTime", async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    return metrics.find((m) => m.name === "ThreadTime").value * 1000;
  });
  await addCompactRecords(side.page);
  await side.page.evaluate(setUp, mib * 1024 * 1024);
}

// Installs `window.velmoraRound(r)`, which runs round `r` of every step on this page and answers
// each step's wall time and processor time.
function setUp(size) {
  const h = window.velmoraHarness;
  const frame = () =>
    new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  const body = window.compactRecords(size);
  const run = (k, text, tests = null, logs = []) => ({
    sending: false,
    outcome: {
      response: {
        status: 200,
        status_text: "OK",
        headers: [],
        cookies: [],
        content_type: "application/json",
        is_text: true,
        body: text,
        body_base64: null,
        size: text.length,
        body_size: text.length,
        truncated: false,
        time_ms: k,
        timings: { dns_ms: 0, connect_ms: 0, tls_ms: 0, ttfb_ms: 0 },
        remote_ip: null,
        final_url: "http://x/",
        redirects: [],
      },
      error: null,
      sent: { method: "GET", url: "http://x/", headers: [], body: null },
      history_id: k,
      usage: { today: 0, limit: null },
    },
    ...(tests ? { scripts: { tests, logs, errors: [] } } : {}),
  });
  // Results as a data-driven test script records them: one in a hundred fails.
  const tests = (count) =>
    Array.from({ length: count }, (_, i) => ({
      name: `row ${i} has a valid id`,
      passed: i % 100 !== 99,
      error: i % 100 === 99 ? `expected row ${i} to have an id` : null,
      script: "Post-response",
    }));
  // A script that logs 600 lines of 30,000 characters, every third an error.
  const noisy = Array.from({ length: 600 }, (_, i) => ({
    level: i % 3 === 0 ? "error" : "log",
    text: `line ${i} `.padEnd(30_000, "="),
    script: "Post-response",
  }));
  // From the click on the tests pill until a drawn frame shows the section's rows.
  const showTests = async (k, count, logs = []) => {
    h.setRun(run(k, "{}", tests(count), logs));
    await frame();
    await frame();
    const start = performance.now();
    document.querySelector(".rv-tests-pill").click();
    while (!document.querySelector(".rt-row")) await frame();
    return performance.now() - start;
  };
  // A step's wall time, and the page thread's processor time meanwhile.
  const timed = async (step) => {
    window.gc();
    const before = await window.velmoraThreadTime();
    const wall = await step();
    return [wall, (await window.velmoraThreadTime()) - before];
  };
  let prettyText = "";
  window.velmoraRound = async (r) => {
    const t = {
      raw: await timed(() => h.openRun(run(r, body))),
      pretty: await timed(() => h.showView("Pretty")),
    };
    if (!prettyText) prettyText = h.viewerText();
    h.setRun(null);
    await frame();
    t.floorRaw = await timed(() => h.openFloor(body));
    t.floorPretty = await timed(() => h.openFloor(prettyText));
    t.fullRaw = await timed(() => h.openFloor(body, "text"));
    t.fullPretty = await timed(() => h.openFloor(prettyText, "json"));
    t.tests20 = [await showTests(r, 20)];
    t.tests200 = [await showTests(r, 200)];
    t.tests20000 = [await showTests(r, 20_000)];
    t.testsNoisy = [await showTests(r, 20_000, noisy)];
    return { chars: body.length, prettyChars: prettyText.length, t };
  };
}

// Rounds take turns between the pages; the first is a warm-up, shown apart; medians count.
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
for (let r = 0; r < rounds + 1; r++) {
  for (const side of sides) {
    const { chars, prettyChars, t } = await side.page.evaluate(
      (r) => window.velmoraRound(r),
      r,
    );
    Object.assign(side, { chars, prettyChars });
    if (r === 0) {
      side.first = [t.pretty[0], t.floorPretty[0]];
      continue;
    }
    side.rounds ??= {};
    side.cpuRounds ??= {};
    for (const [key, [wall, cpu]] of Object.entries(t)) {
      (side.rounds[key] ??= []).push(wall);
      if (cpu !== undefined) (side.cpuRounds[key] ??= []).push(cpu);
    }
  }
}
for (const side of sides) {
  side.results = {
    chars: side.chars,
    prettyChars: side.prettyChars,
    first: side.first,
    rounds: side.rounds,
    cpu: Object.fromEntries(
      Object.entries(side.cpuRounds).map(([k, v]) => [k, median(v)]),
    ),
    ...Object.fromEntries(
      Object.entries(side.rounds).map(([k, v]) => [k, median(v)]),
    ),
  };
}
const said = await conditions(browser, {
  flags: FLAGS,
  before,
  notes: [
    "viewport 1440x900",
    `${rounds} rounds after one warm-up round${base ? `, taking turns between this code and ${resolve(base)}` : ""}`,
    "component page built optimised (ng build --configuration harness)",
  ],
});
await browser.close();
for (const side of sides) side.server.close();

const ms = (x) => `${x.toFixed(0)} ms`;
const row = (results, step, chars, [viewer, full, floor]) => {
  const [cpuViewer, cpuFull, cpuFloor] = [viewer, full, floor].map(
    (key) => results.cpu[key],
  );
  console.log(
    `| ${step} | ${chars.toLocaleString("en")} chars | ${ms(results[viewer])} | ${ms(results[full])} | ${ms(results[floor])} | ` +
      `${(results[viewer] / results[floor]).toFixed(2)}x | ${ms(cpuViewer)} | ${ms(cpuFull)} | ${ms(cpuFloor)} | ${(cpuViewer / cpuFloor).toFixed(2)}x |`,
  );
};
console.log(said);
for (const { name, results } of sides) {
  if (base) console.log(`\n${name}:`);
  console.log(
    `| step | text | viewer | editor view with the code editor's facilities | bare editor view | ratio to bare | ` +
      `processor time: viewer | with facilities | bare | ratio |`,
  );
  console.log(`|---|---|---|---|---|---|---|---|---|---|`);
  row(results, "open (Raw)", results.chars, ["raw", "fullRaw", "floorRaw"]);
  row(results, "show Pretty", results.prettyChars, [
    "pretty",
    "fullPretty",
    "floorPretty",
  ]);
  const each = (key) => results.rounds[key].map((x) => x.toFixed(0)).join(", ");
  console.log(
    `show Pretty by round, ms: viewer ${each("pretty")}; bare editor view ${each("floorPretty")}; ` +
      `in the warm-up round ${ms(results.first[0])} and ${ms(results.first[1])}`,
  );
  console.log(
    `Tests section drawn: ${ms(results.tests20)} with 20 results, ${ms(results.tests200)} with 200, ${ms(results.tests20000)} with 20,000, ` +
      `${ms(results.testsNoisy)} with 20,000 beside 600 console lines of 30,000 characters`,
  );
}
console.log(
  `medians; goals: each step within 1.5x of the bare editor view, the Tests section within a frame or two at any count`,
);
