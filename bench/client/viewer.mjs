#!/usr/bin/env node
// A 10 MiB JSON response in the response viewer, in headless Chromium on the component page
// (client/dist/harness, built by `npm --prefix client run build:harness`): the time from
// handing the viewer the run until its editor has drawn the body (it opens in Raw), then
// from choosing Pretty until the re-indented text is drawn; beside the floor, the same text
// loaded into a bare editor view with no facilities, and between the two the same text in an
// editor view with the code editor's fixed facilities and language (Raw: text, Pretty: JSON)
// but nothing of the viewer. Rounds take turns; medians count.
//
//   node bench/client/viewer.mjs [rounds=7] [mib=10]
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "../../scripts/serve-client.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(repo, "client/package.json"));
const { chromium } = require("playwright-core");
const rounds = Number(process.argv[2] ?? 7);
const mib = Number(process.argv[3] ?? 10);
const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
];

const server = await startServer({
  port: 0,
  host: "127.0.0.1",
  dir: join(repo, "client/dist/harness/browser"),
});
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: FLAGS,
});
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForFunction(() => window.velmoraHarness !== undefined);

const results = await page.evaluate(
  async ({ rounds, size }) => {
    const h = window.velmoraHarness;
    // API records as servers write them, compact on one line; one flat string, as a body
    // from the network is.
    const items = [];
    let length = 2;
    for (let k = 0; length < size; k++) {
      const item = `{"id":${k + 1}0000000000000001,"name":"Item \\"${k}\\" \\u00e9","price":${k % 100}.50,"tags":["x",${k % 7}],"nested":{"a":null,"b":[1,{"c":"deep"}]}}`;
      items.push(item);
      length += item.length + 1;
    }
    const body = new TextDecoder().decode(
      new TextEncoder().encode(`[${items.join(",")}]`),
    );
    const run = (k) => ({
      sending: false,
      outcome: {
        response: {
          status: 200,
          status_text: "OK",
          headers: [],
          cookies: [],
          content_type: "application/json",
          is_text: true,
          body,
          body_base64: null,
          size: body.length,
          body_size: body.length,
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
    });
    const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
    const raw = [];
    const pretty = [];
    const floorRaw = [];
    const floorPretty = [];
    const fullRaw = [];
    const fullPretty = [];
    let prettyText = "";
    for (let r = 0; r < rounds + 1; r++) {
      const times = [await h.openRun(run(r)), await h.showView("Pretty")];
      if (!prettyText) prettyText = h.viewerText();
      const floors = [await h.openFloor(body), await h.openFloor(prettyText)];
      const full = [
        await h.openFloor(body, "text"),
        await h.openFloor(prettyText, "json"),
      ];
      // The first round warms the page up.
      if (r === 0) continue;
      raw.push(times[0]);
      pretty.push(times[1]);
      floorRaw.push(floors[0]);
      floorPretty.push(floors[1]);
      fullRaw.push(full[0]);
      fullPretty.push(full[1]);
    }
    return {
      chars: body.length,
      prettyChars: prettyText.length,
      raw: median(raw),
      pretty: median(pretty),
      floorRaw: median(floorRaw),
      floorPretty: median(floorPretty),
      fullRaw: median(fullRaw),
      fullPretty: median(fullPretty),
    };
  },
  { rounds, size: mib * 1024 * 1024 },
);
await browser.close();
server.close();

const ms = (x) => `${x.toFixed(0)} ms`;
const row = (step, chars, viewer, full, floor) =>
  console.log(
    `| ${step} | ${chars.toLocaleString("en")} chars | ${ms(viewer)} | ${ms(full)} | ${ms(floor)} | ${(viewer / floor).toFixed(2)}x |`,
  );
console.log(
  `| step | text | viewer | editor view with the code editor's facilities | bare editor view | ratio to bare |`,
);
console.log(`|---|---|---|---|---|---|`);
row(
  "open (Raw)",
  results.chars,
  results.raw,
  results.fullRaw,
  results.floorRaw,
);
row(
  "show Pretty",
  results.prettyChars,
  results.pretty,
  results.fullPretty,
  results.floorPretty,
);
console.log(
  `medians of ${rounds} rounds after one warm-up; goal: each step within 1.5x of the bare editor view`,
);
