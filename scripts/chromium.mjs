// The headless Chromium that the build's first-screen step, the browser tests and the browser
// benches start, found in this one place: the program VELMORA_CHROMIUM names (a path, or a
// name looked up on PATH), else `chromium` on PATH. Chromium cannot use its sandbox when run
// as root, so it goes without one then and only then.
import { accessSync, constants, statSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';

const runnable = (file) => {
  try {
    accessSync(file, constants.X_OK);
    return statSync(file).isFile();
  } catch {
    return false;
  }
};

/** The browser's program as an absolute path; throws, saying how to point at one, when there is none. */
export function chromiumPath() {
  const wanted = process.env.VELMORA_CHROMIUM || 'chromium';
  const candidates = wanted.includes('/')
    ? [resolve(wanted)]
    : (process.env.PATH ?? '')
        .split(delimiter)
        .filter(Boolean)
        .map((dir) => join(dir, wanted));
  const found = candidates.find(runnable);
  if (!found) {
    throw new Error(`no Chromium program "${wanted}" ${wanted.includes('/') ? 'there' : 'on PATH'}: run scripts/setup, or set VELMORA_CHROMIUM to the browser's program`);
  }
  return found;
}

/** Whether the browser runs in its sandbox: always, but as root, where Chromium cannot. */
export const chromiumSandbox = process.getuid?.() !== 0;

/** The flag that a browser started directly (not through playwright-core) needs for that. */
export const sandboxFlags = chromiumSandbox ? [] : ['--no-sandbox'];

/** playwright-core's options for launching the headless browser with `args`, and `more`. */
export function chromiumLaunch(args, more = {}) {
  return { executablePath: chromiumPath(), headless: true, chromiumSandbox, args, ...more };
}
