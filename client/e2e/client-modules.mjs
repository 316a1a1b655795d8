// The client's own pure modules (no framework), bundled from their sources with esbuild and
// imported into the test, so a test in Node runs exactly the code the app runs. A module is
// found by the name of its file and one function it exports, wherever under src/app it lies.
import { build } from 'esbuild';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const app = resolve(dirname(fileURLToPath(import.meta.url)), '../src/app');

async function findSource(folder, file, exported) {
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      const found = await findSource(path, file, exported);
      if (found) return found;
    } else if (entry.name === file && (await readFile(path, 'utf8')).includes(`export function ${exported}(`)) {
      return path;
    }
  }
  return null;
}

/** Imports each `{file, name}` (a function `name` exported by a file named `file`); answers them by name. */
export async function clientModules(wanted) {
  const lines = [];
  for (const { file, name } of wanted) {
    const path = await findSource(app, file, name);
    if (!path) throw new Error(`no ${file} under ${app} exports ${name}`);
    lines.push(`export { ${name} } from ${JSON.stringify(path)};`);
  }
  const bundled = await build({
    stdin: { contents: lines.join('\n'), resolveDir: app, loader: 'ts' },
    bundle: true,
    format: 'esm',
    platform: 'node',
    write: false,
    logLevel: 'silent',
  });
  const folder = await mkdtemp(join(tmpdir(), 'velmora-modules-'));
  const file = join(folder, 'modules.mjs');
  await writeFile(file, bundled.outputFiles[0].text);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
