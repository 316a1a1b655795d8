#!/usr/bin/env node
// The collections tree on a workspace of `items` items (one folder per hundred), in headless
// Chromium:
//
// 1. rows: the tree state's row building as the tree does it (indexing the list once, then
//    each build with the rows of one screen made) and the filter applied keystroke by keystroke,
//    beside a plain array filter of the same names (the floor); the first round apart, on code
//    the engine has not optimized yet. Goal: every keystroke under one 16 ms frame.
// 2. tree: the built client's tree with every folder open: folding and opening a collection,
//    the filter typed key by key, and scrolling from top to bottom, steadily and one screen per
//    frame, beside the same scrolls over a plain list of static rows (the floor). The backend is
//    a loopback server of the bench's own that answers every action with a reply made once (the
//    browser reaches it in place of the backend's address), so only the client and the transfer
//    are measured. Goal: each fold and keystroke lands in the next frame (16.7 ms after the frame
//    it was made in; one that misses it shows 33 ms or more).
// 3. open: from the click on the workspace's card on the workspaces page to the first frame that
//    shows the tree, every folder open, on a fresh load of the page each round, in a bare
//    browser (no DevTools network instrumentation) and in the Playwright page; beside it when
//    the collection list was asked for and arrived whole (its resource timing), when the client
//    had parsed the first part of it it draws (a long list's head, else the list) and the whole
//    (the ends of its JSON.parse), how long it took to draw from the first, when the whole list
//    was indexed (the tree no longer busy), and the page's bare XMLHttpRequest of the same reply,
//    read as bytes (TextDecoder, JSON.parse) and as text. Each round opens a workspace of 500
//    items and one of `items` in turn, so that their ratios come from one run. Goals: the first
//    part's arrival (parsed) to drawn at `items` within 1.2x of the same at 500 items, and click
//    to drawn within the floor (bytes, decoding and parse of the whole reply) plus one frame.
//
//   node bench/client/tree-bench.mjs [--check] [items=5000] [rounds=15]
//
// With --check it makes both workspaces' replies, starts the loopback backend, the file server,
// the Playwright browser and the bare one, then stops. The exit code is 2 when a goal is missed.
//
// With TREE_PROFILE=<file>, the last open's CPU profile in the bare browser (Chromium's profiler)
// is written there.
import { spawn } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumLaunch, chromiumPath } from "../../scripts/chromium.mjs";
import { startServer } from "../../scripts/serve-client.mjs";
import { benchArgs, setUpDone } from "./bench-args.mjs";
import { BROWSER_FLAGS, conditions, load } from "./run-conditions.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(repo, "client/package.json"));
const { chromium } = require("playwright-core");
const { transformSync } = require("esbuild");
// The WebSocket client that playwright-core bundles, for the bare browser.
const { ws: WebSocket } = require("playwright-core/lib/utilsBundle");
const {
  check,
  values: { items: ITEMS, rounds },
} = benchArgs([
  { name: "items", fallback: 5000 },
  { name: "rounds", fallback: 15 },
]);
const FOLDERS = Math.max(1, Math.round(ITEMS / 100));
const OPENS = 7;
const TYPED = "user 42";
// The small workspace the open is measured against.
const SMALL = 500;
const FRAME_MS = 1000 / 60;
// Run in every page before its own scripts: notes when a collection list's reply, or the head of
// it, has been parsed (the client parses each with JSON.parse): the first, the moment the tree's
// part begins, and the last, the whole list.
const LIST_PARSED = `(() => {
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    const out = parse.call(this, text, reviver);
    if (typeof text === "string" && text.startsWith('{"data":{"collections"')) {
      globalThis.benchListParsed = performance.now();
      if (Number.isNaN(globalThis.benchListFirstParsed)) globalThis.benchListFirstParsed = globalThis.benchListParsed;
    }
    return out;
  };
})();`;

// Folders first (one per hundred items), then requests spread over them: three collections as
// a team would have them.
function workspace(count) {
  const folders = Math.max(1, Math.round(count / 100));
  const collections = [1, 2, 3].map((id) => ({
    id,
    name: `Service ${id}`,
    description: null,
    auth: null,
    scripts: null,
    version: 1,
    forked_from_id: null,
    updated_by_name: null,
  }));
  const items = [];
  for (let i = 0; i < count; i++) {
    const folder = i < folders;
    const parent = folder ? null : 1 + (i % folders);
    const collection = folder ? 1 + (i % 3) : 1 + ((parent - 1) % 3);
    items.push({
      id: i + 1,
      collection_id: collection,
      parent_id: parent,
      type: folder ? "folder" : "request",
      name: folder
        ? `Folder ${i + 1}`
        : `${["Get", "List", "Create", "Delete"][i % 4]} user ${i + 1}`,
      method: ["GET", "GET", "POST", "DELETE"][i % 4],
      sort_order: i,
      version: 1,
    });
  }
  return { collections, items };
}

const before = load();
const data = workspace(ITEMS);
const small = workspace(SMALL);
// Every collection and folder open.
const openKeys = (ws) => [
  ...ws.collections.map((c) => `c:${c.id}`),
  ...ws.items.filter((i) => i.type === "folder").map((i) => `i:${i.id}`),
];
// The backend's part: each action's reply made once, answered as the backend answers a page
// of another origin.
const user = {
  id: 1,
  name: "Bench",
  email: "bench@example.com",
  is_super_admin: false,
};
const replies = {
  auth_me: user,
  workspace_list: [
    {
      id: 5,
      name: "Bench",
      description: null,
      type: "team",
      role: "editor",
      owner_name: "Bench",
      members_count: 1,
    },
  ],
  workspace_data: {
    workspace: { id: 5, name: "Bench", description: null, type: "team" },
    my_role: "editor",
    members: [],
    invites: [],
  },
  collection_list: data,
  environment_list: {
    environments: [],
    globals_id: null,
    active_environment_id: null,
  },
  environment_resolved: { variables: [] },
  request_usage: { today: 0, limit: null },
};
const body = (reply) => Buffer.from(JSON.stringify({ data: reply }));
const bodies = new Map(
  Object.entries(replies).map(([action, reply]) => [action, body(reply)]),
);
// The workspace's list, of `items` items ("large") or of 500 ("small"), as the open asks.
const lists = {
  large: { body: bodies.get("collection_list"), open: openKeys(data) },
  small: { body: body(small), open: openKeys(small) },
};
const useList = (size) => bodies.set("collection_list", lists[size].body);
const api = createServer((req, res) => {
  const cors = {
    "access-control-allow-origin": req.headers.origin ?? "*",
    "access-control-allow-methods": "GET, POST, OPTIONS",
    "access-control-allow-headers": "Authorization, Content-Type",
  };
  if (req.method === "OPTIONS") return res.writeHead(204, cors).end();
  const body = bodies.get(
    new URL(req.url, "http://x").pathname.replace("/api/", ""),
  );
  req.resume();
  if (!body) {
    return res
      .writeHead(404, { ...cors, "content-type": "application/json" })
      .end('{"error":{"code":"not_found","message":"Not found."}}');
  }
  res.writeHead(200, { ...cors, "content-type": "application/json" }).end(body);
});
await new Promise((done) => api.listen(0, "127.0.0.1", done));
// The broadcast address goes to a port where nothing listens (the bench serves no broadcasts),
// so that a server another program runs on the machine's port 8080 takes no part in the open.
const closed = createServer();
await new Promise((done) => closed.listen(0, "127.0.0.1", done));
const closedPort = closed.address().port;
await new Promise((done) => closed.close(done));
const RESOLVE = `--host-resolver-rules=MAP 127.0.0.1:8000 127.0.0.1:${api.address().port}, MAP 127.0.0.1:8080 127.0.0.1:${closedPort}`;
const browser = await chromium.launch(chromiumLaunch([...BROWSER_FLAGS, RESOLVE]));

const dist = join(repo, "client/dist/client/browser");
if (check) {
  if (!existsSync(join(dist, "index.html"))) {
    throw new Error(`no client build in ${dist}: run scripts/build first`);
  }
  const server = await startServer({ port: 0, host: "127.0.0.1", dir: dist });
  const bare = await bareBrowser();
  await bare.close();
  await browser.close();
  server.close();
  api.close();
  setUpDone();
  process.exit(0);
}

// 1. Rows and the filter.
const source = readFileSync(
  join(repo, "client/src/app/workbench/collections-tree/tree-rows.ts"),
  "utf8",
);
const { code } = transformSync(source, {
  loader: "ts",
  format: "iife",
  globalName: "treeRows",
});
const page = await browser.newPage();
await page.addScriptTag({ content: code });
// What the tree does: the index, then each build (every folder open, everything folded, each
// keystroke) with the rows of one screen made. The first round runs on code the engine has not
// optimized yet, as the open and the first keystroke do in the page; the median, on code it has.
const rows = await page.evaluate(
  ({ data, rounds, typed }) => {
    const { indexItems, buildRows } = treeRows;
    // Sources before the rows were made on demand have buildRows alone.
    const visibleRows = treeRows.visibleRows ?? buildRows;
    const SCREEN = 40;
    const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
    const time = (f) => {
      const start = performance.now();
      const out = f();
      return [performance.now() - start, out];
    };
    const allOpen = new Set([
      ...data.collections.map((c) => `c:${c.id}`),
      ...data.items.filter((i) => i.type === "folder").map((i) => `i:${i.id}`),
    ]);
    const index = [];
    const open = [];
    const folded = [];
    const all = [];
    const prepare = [];
    const keystroke = [];
    const floor = [];
    let shown = 0;
    for (let r = 0; r < rounds; r++) {
      const [ti, idx] = time(() => indexItems(data.items));
      index.push(ti);
      const [to, openRows] = time(() => {
        const built = visibleRows(data.collections, idx, allOpen, "");
        built.slice(0, SCREEN);
        return built;
      });
      open.push(to);
      shown = openRows.length;
      folded.push(
        time(() =>
          visibleRows(data.collections, idx, new Set(), "").slice(0, SCREEN),
        )[0],
      );
      // What the tree state makes once the page is idle after drawing the list.
      prepare.push(time(() => idx.prepareFilter?.())[0]);
      // Each prefix of the typed text is one keystroke: the tree state builds the rows again from
      // the index it keeps, and the tree makes the rows of its screen.
      const perKey = [];
      const perKeyFloor = [];
      const names = data.items.map((i) => i.name);
      for (let k = 1; k <= typed.length; k++) {
        const q = typed.slice(0, k);
        perKey.push(
          time(() =>
            visibleRows(data.collections, idx, allOpen, q).slice(0, SCREEN),
          )[0],
        );
        perKeyFloor.push(
          time(() => names.filter((n) => n.toLowerCase().includes(q)))[0],
        );
      }
      keystroke.push(Math.max(...perKey));
      floor.push(Math.max(...perKeyFloor));
      // Every row as one array, as a drop and the tests take them.
      all.push(time(() => buildRows(data.collections, idx, allOpen, ""))[0]);
    }
    return {
      index: median(index),
      indexFirst: index[0],
      open: median(open),
      openFirst: open[0],
      folded: median(folded),
      prepare: median(prepare),
      all: median(all),
      keystroke: median(keystroke),
      keystrokeFirst: keystroke[0],
      keystrokeWorst: Math.max(...keystroke),
      floor: median(floor),
      shown,
    };
  },
  { data, rounds, typed: TYPED },
);
await page.close();

// 2. The tree in the built client.
const server = await startServer({ port: 0, host: "127.0.0.1", dir: dist });
const origin = `http://127.0.0.1:${server.address().port}`;
const app = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await app.addInitScript(LIST_PARSED);
await app.goto(`${origin}/login`);
const open = lists.large.open;
await app.evaluate(
  ({ user, open }) => {
    localStorage.setItem("vl_token", "bench");
    localStorage.setItem("vl_user", JSON.stringify(user));
    localStorage.setItem("vl_tree_5", JSON.stringify(open));
  },
  { user, open },
);
await app.goto(`${origin}/w/5`);
// The whole list indexed.
await app.locator("app-tree [role=tree]:not([aria-busy])").waitFor();
const tree = await app.evaluate(async (typed) => {
  const frames = () => new Promise((done) => requestAnimationFrame(done));
  const scroller = document.querySelector("app-tree .tr-scroll");
  const drawn = document.querySelectorAll("app-tree [role=treeitem]").length;
  // Folding and opening the first collection redraws every row in view; the first rounds warm up.
  const first = document.querySelector("app-tree [role=treeitem]");
  const toggles = [];
  for (let k = 0; k < 12; k++) {
    await frames();
    const start = performance.now();
    first.click();
    await frames();
    if (k >= 4) toggles.push(performance.now() - start);
  }
  toggles.sort((a, b) => a - b);
  // A steady scroll (three rows a frame, as a fast wheel gives) and a jump of one screen a frame,
  // from top to bottom; each frame's length comes from the frame clock.
  const scroll = async (step) => {
    scroller.scrollTop = 0;
    await frames();
    const gaps = [];
    let last = await frames();
    while (
      scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1 &&
      gaps.length < 1500
    ) {
      scroller.scrollTop += step;
      const now = await frames();
      gaps.push(now - last);
      last = now;
    }
    gaps.sort((a, b) => a - b);
    return {
      frames: gaps.length,
      median: gaps[gaps.length >> 1],
      worst: gaps[gaps.length - 1],
      over: gaps.filter((g) => g > 16.7 + 1).length,
    };
  };
  const steady = await scroll(90);
  const jump = await scroll(scroller.clientHeight);
  // The filter typed key by key, each keystroke to the next frame, then cleared; the worst
  // keystroke of each round. Back at the top first, and the rows of the top drawn: the scroll
  // is handled in the next frame, and its redraw would else count as the first keystroke's.
  scroller.scrollTop = 0;
  for (let k = 0; k < 3; k++) await frames();
  const input = document.querySelector("app-tree input[type=search]");
  const type = async (text) => {
    await frames();
    const start = performance.now();
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await frames();
    return performance.now() - start;
  };
  const keystrokes = [];
  const every = [];
  // Which keystrokes missed their frame, as round and text.
  const lateKeys = [];
  for (let r = 0; r < 5; r++) {
    let worst = 0;
    for (let k = 1; k <= typed.length; k++) {
      const took = await type(typed.slice(0, k));
      every.push(took);
      if (took > 16.7 * 1.5)
        lateKeys.push(`round ${r + 1} "${typed.slice(0, k)}"`);
      worst = Math.max(worst, took);
    }
    await type("");
    keystrokes.push(worst);
  }
  keystrokes.sort((a, b) => a - b);
  // A change lands in the next frame when the frame after it comes on time: 16.7 ms after the
  // frame it was made in, against 33.3 ms or more when the work made the page miss one.
  const late = (times) => times.filter((t) => t > 16.7 * 1.5).length;
  return {
    keystroke: keystrokes[keystrokes.length >> 1],
    keystrokeWorst: keystrokes[keystrokes.length - 1],
    drawn,
    view: scroller.clientHeight,
    toggle: toggles[toggles.length >> 1],
    toggleWorst: toggles[toggles.length - 1],
    toggleLate: late(toggles),
    toggles: toggles.length,
    keystrokeLate: late(every),
    lateKeys,
    keystrokes: every.length,
    steady,
    jump,
    height: scroller.scrollHeight,
  };
}, TYPED);
// 3. Opening the workspace from its card, on a fresh load of the workspaces page each round (the
// first round also fetches the workspace page's code; later rounds take it from the HTTP cache),
// in two browsers: a bare one, driven through the DevTools protocol with only its Page, Runtime,
// Emulation and Profiler domains, as a user's browser runs the page; and the Playwright page
// above, as the earlier figures were taken. Playwright switches on the Network domain for every
// page, and its inspector keeps and decodes each response body on the page's thread: for the
// 6.6 MB list at 50,000 items that is 60 to 90 ms more between the list's arrival and its load
// event, which no user pays.
// Runs in the page: clicks the card and waits for the first frame that shows the tree's rows
// (presented, by element timing), then for the first that shows it whole (the list indexed, the
// tree no longer busy).
async function openInPage() {
  const card = document.querySelector("a.ws-card");
  performance.clearResourceTimings();
  globalThis.benchListParsed = NaN;
  globalThis.benchListFirstParsed = NaN;
  // Whether the page is between a frame's animation callbacks and its paint: a callback that
  // comes first in every frame says so, and a message it posts runs once the frame is painted.
  let inFrame = false;
  let stopped = false;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    inFrame = false;
  };
  const tick = () => {
    inFrame = true;
    channel.port2.postMessage(0);
    if (!stopped) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  // The time of the first paint that shows what `seen` finds: the task after that frame.
  const painted = (seen) =>
    new Promise((done) => {
      const observer = new MutationObserver(() => {
        if (!seen()) return;
        observer.disconnect();
        const end = () => setTimeout(() => done(performance.now()));
        // Rows made in a frame's callbacks are painted in that frame; rows made in a task, in
        // the next one. Then the task after the paint.
        if (inFrame) end();
        else requestAnimationFrame(end);
      });
      observer.observe(document.body, {
        childList: true,
        subtree: true,
        attributes: true,
        attributeFilter: ["aria-busy"],
      });
    });
  // The first row's name as the screen shows it: the browser's element timing gives the
  // moment the frame that paints it is presented, which work the page does after that frame
  // (the rest of a long reply coming in) does not move.
  // A first row made again before it was painted is marked again.
  const drawn = new Promise((done) => {
    const mark = new MutationObserver(() => {
      const name = document.querySelector("app-tree [role=treeitem] .tr-name");
      if (name && !name.hasAttribute("elementtiming")) {
        name.setAttribute("elementtiming", "bench-first-row");
      }
    });
    mark.observe(document.body, { childList: true, subtree: true });
    const shown = new PerformanceObserver((entries) => {
      const entry = entries
        .getEntries()
        .find((e) => e.identifier === "bench-first-row");
      if (!entry) return;
      shown.disconnect();
      mark.disconnect();
      done(entry.renderTime || entry.loadTime);
    });
    shown.observe({ type: "element", buffered: true });
    setTimeout(() => done(NaN), 5000);
  });
  const whole = painted(() =>
    document.querySelector("app-tree [role=tree]:not([aria-busy])"),
  );
  const start = performance.now();
  card.click();
  const end = await drawn;
  const wholeEnd = await whole;
  stopped = true;
  const list = performance
    .getEntriesByType("resource")
    .find((e) => e.name.endsWith("/api/collection_list"));
  const parsed = globalThis.benchListParsed;
  const firstParsed = globalThis.benchListFirstParsed;
  return {
    total: end - start,
    // The task after the frame that drops the busy mark, and never before the rows were shown.
    whole: Math.max(wholeEnd, end) - start,
    asked: list ? list.startTime - start : NaN,
    listed: list ? list.responseEnd - start : NaN,
    parsed: parsed - start,
    firstParsed: firstParsed - start,
    drawnAfter: list ? end - list.responseEnd : NaN,
    drawnAfterFirst: end - firstParsed,
  };
}
// The floors of the list's part, run in the page: the same reply asked for as the client asks
// (XMLHttpRequest read as bytes, decoded with TextDecoder, then JSON.parse), each step timed;
// the same read as text (as the client asked before), and through fetch().json().
async function floorsInPage(times) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const url = "http://127.0.0.1:8000/api/collection_list";
  const steps = {};
  const add = (key, value) => (steps[key] ??= []).push(value);
  const pause = () => new Promise((done) => setTimeout(done, 50));
  // Each way's load event, then its steps up to the parsed reply.
  const xhr = async (type, read) => {
    const start = performance.now();
    const request = new XMLHttpRequest();
    request.open("POST", url);
    request.setRequestHeader("Content-Type", "application/json");
    request.responseType = type;
    await new Promise((done) => {
      request.onload = done;
      request.send('{"workspace_id":5}');
    });
    const loaded = performance.now();
    add(`${type} arrived`, loaded - start);
    const text = read(request, loaded);
    const decoded = performance.now();
    JSON.parse(text);
    const parsed = performance.now();
    add(`${type} text`, decoded - loaded);
    add(`${type} parsed`, parsed - decoded);
    add(type, parsed - start);
  };
  for (let r = 0; r < times; r++) {
    await pause();
    await xhr("arraybuffer", (request, loaded) => {
      const bytes = request.response;
      const read = performance.now();
      add("arraybuffer read", read - loaded);
      const text = new TextDecoder().decode(bytes);
      add("arraybuffer decoded", performance.now() - read);
      return text;
    });
    await pause();
    await xhr("text", (request) => request.responseText);
    await pause();
    const fetched = performance.now();
    const reply = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: '{"workspace_id":5}',
    });
    await reply.json();
    add("fetch", performance.now() - fetched);
  }
  return Object.fromEntries(
    Object.entries(steps).map(([k, v]) => [k, median(v)]),
  );
}
// Chromium with its DevTools protocol on a port, and a socket to its page.
async function bareBrowser() {
  const dir = mkdtempSync(join(tmpdir(), "tree-bench-"));
  const child = spawn(
    chromiumPath(),
    [
      ...BROWSER_FLAGS,
      "--remote-debugging-port=0",
      `--user-data-dir=${dir}`,
      RESOLVE,
      "about:blank",
    ],
    // Its own temporary files (which a browser ended by a signal leaves) go with its profile.
    { stdio: "ignore", env: { ...process.env, TMPDIR: dir } },
  );
  // Ended with the bench, however it ends, and its profile folder with it.
  process.on("exit", () => {
    child.kill();
    try {
      rmSync(dir, { recursive: true, force: true });
    } catch {
      // The browser may still hold a file there for a moment; the folder is in the temporary one.
    }
  });
  const portFile = join(dir, "DevToolsActivePort");
  for (let k = 0; !existsSync(portFile); k++) {
    if (k > 300) throw new Error("the bare browser did not start");
    await new Promise((done) => setTimeout(done, 50));
  }
  await new Promise((done) => setTimeout(done, 200));
  const port = readFileSync(portFile, "utf8").split("\n")[0];
  const targets = await (
    await fetch(`http://127.0.0.1:${port}/json/list`)
  ).json();
  const socket = new WebSocket(
    targets.find((t) => t.type === "page").webSocketDebuggerUrl,
  );
  await new Promise((done, fail) => {
    socket.on("open", done);
    socket.on("error", fail);
  });
  let next = 0;
  const pending = new Map();
  const waiting = new Map();
  socket.on("message", (text) => {
    const message = JSON.parse(text);
    if (message.id !== undefined) {
      const { done, fail } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) fail(new Error(message.error.message));
      else done(message.result);
    } else if (waiting.has(message.method)) {
      waiting.get(message.method)(message.params);
      waiting.delete(message.method);
    }
  });
  const send = (method, params = {}) =>
    new Promise((done, fail) => {
      const id = ++next;
      pending.set(id, { done, fail });
      socket.send(JSON.stringify({ id, method, params }));
    });
  const event = (method) => new Promise((done) => waiting.set(method, done));
  const evaluate = async (fn, arg) => {
    const { result, exceptionDetails } = await send("Runtime.evaluate", {
      expression: `(${fn})(${JSON.stringify(arg)})`,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(JSON.stringify(exceptionDetails));
    return result.value;
  };
  await send("Page.enable");
  await send("Page.addScriptToEvaluateOnNewDocument", { source: LIST_PARSED });
  await send("Emulation.setDeviceMetricsOverride", {
    width: 1440,
    height: 900,
    deviceScaleFactor: 1,
    mobile: false,
  });
  return {
    send,
    evaluate,
    async goto(url) {
      const loaded = event("Page.loadEventFired");
      await send("Page.navigate", { url });
      await loaded;
    },
    async waitFor(selector) {
      for (let k = 0; k < 600; k++) {
        if (await evaluate((s) => !!document.querySelector(s), selector))
          return;
        await new Promise((done) => setTimeout(done, 20));
      }
      throw new Error(`no ${selector}`);
    },
    async close() {
      const ended = new Promise((done) => child.once("exit", done));
      await send("Browser.close");
      socket.close();
      await ended;
    },
  };
}
const bare = await bareBrowser();
const pw = {
  evaluate: (fn, arg) => app.evaluate(fn, arg),
  goto: (url) => app.goto(url),
  waitFor: (selector) => app.locator(selector).first().waitFor(),
};
// Each round opens the small workspace, then the large one; the last large open is profiled.
async function opensIn(driver, profile) {
  const out = { small: [], large: [] };
  for (let r = 0; r < OPENS; r++) {
    for (const size of ["small", "large"]) {
      useList(size);
      await driver.evaluate(
        (open) => localStorage.setItem("vl_tree_5", JSON.stringify(open)),
        lists[size].open,
      );
      await driver.goto(`${origin}/workspaces`);
      await driver.waitFor("a.ws-card");
      const profiled = profile && size === "large" && r === OPENS - 1;
      if (profiled) {
        await profile.send("Profiler.enable");
        await profile.send("Profiler.setSamplingInterval", { interval: 100 });
        await profile.send("Profiler.start");
      }
      out[size].push(await driver.evaluate(openInPage));
      if (profiled) {
        const { profile: written } = await profile.send("Profiler.stop");
        writeFileSync(process.env.TREE_PROFILE, JSON.stringify(written));
      }
    }
  }
  return out;
}
// The floors of both lists, in the page.
async function floorsIn(driver) {
  const out = {};
  for (const size of ["small", "large"]) {
    useList(size);
    out[size] = await driver.evaluate(floorsInPage, OPENS);
  }
  return out;
}
await bare.goto(`${origin}/login`);
await bare.evaluate((user) => {
  localStorage.setItem("vl_token", "bench");
  localStorage.setItem("vl_user", JSON.stringify(user));
}, user);
const opens = await opensIn(bare, process.env.TREE_PROFILE ? bare : null);
const floors = await floorsIn(bare);
await bare.close();
const opensPw = await opensIn(pw, null);
const floorsPw = await floorsIn(pw);
// The floor: the same scrolls over a plain list of as many static rows, with no framework at all,
// so that frames lost to a busy machine show here too.
const plain = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await plain.setContent(
  `<div id="s" style="height:${tree.view}px;width:280px;overflow:auto;font:13px sans-serif"></div>`,
);
const floor = await plain.evaluate(async (count) => {
  const scroller = document.getElementById("s");
  scroller.innerHTML = Array.from(
    { length: count },
    (_, i) =>
      `<div style="height:30px;display:flex;align-items:center">Row ${i}</div>`,
  ).join("");
  const frames = () => new Promise((done) => requestAnimationFrame(done));
  const scroll = async (step) => {
    scroller.scrollTop = 0;
    await frames();
    const gaps = [];
    let last = await frames();
    while (
      scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1 &&
      gaps.length < 1500
    ) {
      scroller.scrollTop += step;
      const now = await frames();
      gaps.push(now - last);
      last = now;
    }
    gaps.sort((a, b) => a - b);
    return {
      frames: gaps.length,
      median: gaps[gaps.length >> 1],
      worst: gaps[gaps.length - 1],
      over: gaps.filter((g) => g > 16.7 + 1).length,
    };
  };
  return {
    steady: await scroll(90),
    jump: await scroll(scroller.clientHeight),
  };
}, rows.shown);
const conditionsLine = await conditions(browser, {
  flags: BROWSER_FLAGS,
  before,
});
await browser.close();
server.closeAllConnections();
server.close();
api.closeAllConnections();
api.close();

const ms = (n) => `${n.toFixed(2)} ms`;
console.log(
  `rows: ${ITEMS} items in ${FOLDERS} folders, ${rows.shown} rows with every folder open (median of ${rounds} rounds)`,
);
console.log(
  `  index the list once       ${ms(rows.index)} (first round ${ms(rows.indexFirst)})`,
);
console.log(
  `  rows, everything open     ${ms(rows.open)} (first round ${ms(rows.openFirst)}), a screen of them made`,
);
console.log(`  rows, everything folded   ${ms(rows.folded)}`);
console.log(`  filter made ready (idle)  ${ms(rows.prepare)}`);
console.log(`  every row as one array    ${ms(rows.all)}`);
console.log(
  `  filter, worst keystroke   ${ms(rows.keystroke)} (first round ${ms(rows.keystrokeFirst)}, worst round ${ms(rows.keystrokeWorst)})`,
);
console.log(`  floor: plain name filter  ${ms(rows.floor)}`);
console.log(
  `tree: ${tree.drawn} rows drawn of ${rows.shown}, ${tree.height} px tall`,
);
console.log(
  `  fold or open a collection to the next frame: median ${ms(tree.toggle)}, worst ${ms(tree.toggleWorst)}; ${tree.toggleLate} of ${tree.toggles} missed a frame`,
);
console.log(
  `  filter in the tree, worst keystroke to the next frame: median ${ms(tree.keystroke)}, worst ${ms(tree.keystrokeWorst)}; ${tree.keystrokeLate} of ${tree.keystrokes} keystrokes missed a frame${tree.lateKeys.length ? ` (${tree.lateKeys.join(", ")})` : ""}`,
);
for (const [name, run] of [
  ["steady scroll, 90 px a frame", tree.steady],
  ["one screen a frame", tree.jump],
  ["floor, steady scroll", floor.steady],
  ["floor, one screen a frame", floor.jump],
]) {
  console.log(
    `  ${name}: ${run.frames} frames, median ${ms(run.median)}, worst ${ms(run.worst)}, ${run.over} over 16.7 ms`,
  );
}
const sorted = (list, key) => list.map((o) => o[key]).sort((a, b) => a - b);
const openMedian = (list, key) => sorted(list, key)[list.length >> 1];
console.log(
  `open: click on the workspace's card to the drawn tree, every folder open (median of ${OPENS} fresh loads of each workspace, in turns)`,
);
const goals = [];
for (const [name, list, floor] of [
  ["bare browser", opens, floors],
  ["under Playwright (its Network domain on)", opensPw, floorsPw],
]) {
  console.log(`  ${name}`);
  for (const [size, count] of [
    ["small", SMALL],
    ["large", ITEMS],
  ]) {
    const runs = list[size];
    const f = floor[size];
    const all = sorted(runs, "total");
    console.log(`    ${count} items`);
    console.log(
      `      click to drawn tree       ${ms(openMedian(runs, "total"))} (${ms(all[0])} to ${ms(all[all.length - 1])}; first ${ms(runs[0].total)})`,
    );
    console.log(
      `      click to list asked       ${ms(openMedian(runs, "asked"))}`,
    );
    console.log(
      `      click to list arrived     ${ms(openMedian(runs, "listed"))}`,
    );
    console.log(
      `      click to first part parsed ${ms(openMedian(runs, "firstParsed"))} (a long list's head, else the list)`,
    );
    console.log(
      `      click to list parsed      ${ms(openMedian(runs, "parsed"))}`,
    );
    console.log(
      `      first part parsed to drawn ${ms(openMedian(runs, "drawnAfterFirst"))}`,
    );
    console.log(
      `      list arrived to drawn     ${ms(openMedian(runs, "drawnAfter"))} (less than 0: drawn before the whole list was in)`,
    );
    console.log(
      `      click to whole tree       ${ms(openMedian(runs, "whole"))} (the list indexed)`,
    );
    console.log(
      `      floor: XMLHttpRequest as bytes, TextDecoder and JSON.parse ${ms(f.arraybuffer)} (load event ${ms(f["arraybuffer arrived"])}, reading the bytes ${ms(f["arraybuffer read"])}, decoding ${ms(f["arraybuffer decoded"])}, JSON.parse ${ms(f["arraybuffer parsed"])})`,
    );
    console.log(
      `        as text ${ms(f.text)} (load event ${ms(f["text arrived"])}, reading the text ${ms(f["text text"])}, JSON.parse ${ms(f["text parsed"])}); fetch().json() ${ms(f.fetch)}`,
    );
  }
  const ratio = (key) =>
    openMedian(list.large, key) / openMedian(list.small, key);
  const firstToDrawn = ratio("drawnAfterFirst");
  const click = openMedian(list.large, "total");
  const bound = floor.large.arraybuffer + FRAME_MS;
  console.log(
    `    ratio, ${ITEMS} items against ${SMALL}: first part parsed to drawn ${firstToDrawn.toFixed(2)}x (goal 1.2x)`,
  );
  console.log(
    `    click to drawn at ${ITEMS} items against the floor plus one frame: ${ms(click)} against ${ms(bound)}, ${(click / bound).toFixed(2)}x (goal 1.0x)`,
  );
  // The open of the small workspace holds the workbench's own drawing: what the size adds to it
  // beside what it adds to the floor.
  const added = click - openMedian(list.small, "total");
  const addedFloor = floor.large.arraybuffer - floor.small.arraybuffer;
  console.log(
    `    what ${ITEMS} items add to the open over ${SMALL}: ${ms(added)}, against ${ms(addedFloor)} they add to the floor, plus one frame ${ms(addedFloor + FRAME_MS)}`,
  );
  if (list === opens) {
    goals.push(
      ["first part parsed to drawn within 1.2x", firstToDrawn <= 1.2],
      ["click to drawn within the floor plus one frame", click <= bound],
    );
  }
}
goals.push(
  ["no fold missed its frame", tree.toggleLate === 0],
  ["no filter keystroke missed its frame", tree.keystrokeLate === 0],
);
const missed = goals.filter(([, met]) => !met).map(([goal]) => goal);
console.log(
  `goals (bare browser, tree): ${missed.length === 0 ? "all met" : `missed: ${missed.join("; ")}`}`,
);
if (missed.length > 0) process.exitCode = 2;
console.log(`conditions: ${conditionsLine}`);
