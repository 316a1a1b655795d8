// A build of a client for the benches that need one of their own, written into a folder the
// bench gives (a scratch folder), never into the checkout: `ng build --output-path` with the
// build's disk cache off (the build skips its cache under CI=true; it would otherwise write
// `.angular/cache` into the client folder).
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/** The tools a build of `client` runs; throws, naming what is missing. */
export function buildTools(client) {
  const tools = {
    ng: join(client, "node_modules/.bin/ng"),
    esbuild: join(client, "node_modules/.bin/esbuild"),
    firstScreen: join(repo, "scripts/first-screen.mjs"),
  };
  for (const path of Object.values(tools)) {
    if (!existsSync(path))
      throw new Error(`${path} is missing; run scripts/build first`);
  }
  return tools;
}

function run(command, args, cwd, env = {}) {
  const done = spawnSync(command, args, {
    cwd,
    env: { ...process.env, CI: "true", ...env },
    stdio: ["ignore", "ignore", "inherit"],
  });
  if (done.status !== 0)
    throw new Error(`${[command, ...args].join(" ")} failed in ${cwd}`);
}

/**
 * Builds `client` (a checkout's client folder) with `configuration` into `out`, the files to
 * serve landing in `out/browser`. With `stats`, the build's metafile is `out/stats.json`; with
 * `shipped`, the chunks are merged, and the sandbox worker and the prerendered first screen
 * added, as the client's own build does (package.json), so the folder holds what ships.
 */
export function buildClient(
  client,
  out,
  { configuration, stats = false, shipped = false },
) {
  const tools = buildTools(client);
  run(
    tools.ng,
    [
      "build",
      "--configuration",
      configuration,
      "--output-path",
      out,
      ...(stats ? ["--stats-json"] : []),
    ],
    client,
    shipped ? { NG_BUILD_OPTIMIZE_CHUNKS: "1" } : {},
  );
  if (!shipped) return;
  // The worker as the client's build:sandbox script bundles it, but into `out`.
  run(
    tools.esbuild,
    [
      "src/script-sandbox/main.ts",
      "--bundle",
      "--format=iife",
      "--target=es2022",
      "--legal-comments=none",
      "--minify",
      "--log-level=warning",
      `--outfile=${join(out, "browser/script-sandbox.js")}`,
    ],
    client,
  );
  run(process.execPath, [tools.firstScreen, join(out, "browser")], client);
}
