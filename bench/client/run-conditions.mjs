// What a browser bench's figures depend on besides the code, printed with them: the browser and
// its script engine, the flags it ran with, the machine's cores and its load average before
// and after the run. On the shared development machine the load moves every time by a factor
// of two or more, so a figure without it cannot be compared with another.
import { cpus, loadavg } from "node:os";
import { sandboxFlags } from "../../scripts/chromium.mjs";

/**
 * The flags of the benches' headless Chromium: no GPU, QUIC, first-run or background work
 * (networking, component updates, sync), and no sandbox where the browser cannot have one.
 */
export const BROWSER_FLAGS = [
  "--headless",
  ...sandboxFlags,
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** The load averages over 1, 5 and 15 minutes, to one decimal. */
export function load() {
  return loadavg()
    .map((x) => x.toFixed(1))
    .join(" / ");
}

/**
 * One line of conditions: the browser's version and its engine's (from the browser itself),
 * `flags`, the cores, the load average `before` (taken by the caller when the run began) and
 * now, and any `notes`.
 */
export async function conditions(browser, { flags, before, notes = [] }) {
  const session = await browser.newBrowserCDPSession();
  const { product, jsVersion } = await session.send("Browser.getVersion");
  await session.detach();
  return [
    `${product} (V8 ${jsVersion}), headless`,
    `flags ${flags.join(" ")}`,
    `${cpus().length} cores`,
    `load average (1 / 5 / 15 min) ${before} before, ${load()} after`,
    ...notes,
  ].join("; ");
}
