// The component sheets in the global sheet, read from the sources: without the framework's
// per-component scoping, a rule applies wherever its selector matches, so each sheet must keep
// to its own classes and its component's element, and no two sheets may style the same class.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import postcss from 'postcss';

const src = resolve(dirname(fileURLToPath(import.meta.url)), '../src');
const read = (path) => readFileSync(path, 'utf8');

/** The local sheets a sheet imports, in cascade order, each once. */
function imports(path, seen = []) {
  for (const m of read(path).matchAll(/@import '(\.[^']+)';/g)) {
    const sheet = join(dirname(path), m[1]);
    if (!seen.includes(sheet)) seen.push(sheet, ...imports(sheet, []).filter((s) => !seen.includes(s)));
  }
  return seen;
}

/** The selectors of a sheet, each with the classes it names (strings and attribute values left out). */
function selectors(path) {
  const out = [];
  postcss.parse(read(path)).walkRules((rule) => {
    if (rule.parent?.type === 'atrule' && /keyframes$/.test(rule.parent.name)) return;
    for (const selector of rule.selectors) {
      const bare = selector.replace(/\[[^\]]*\]|"[^"]*"|'[^']*'/g, '');
      out.push({ selector, classes: [...bare.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]) });
    }
  });
  return out;
}

/** The element selector of the component declared beside a sheet (`x.css` next to `x.ts`), if any. */
function elementOf(sheet) {
  const ts = sheet.replace(/\.css$/, '.ts');
  return existsSync(ts) ? (read(ts).match(/selector: '([a-z-]+)'/)?.[1] ?? null) : null;
}

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]));
}

const styles = join(src, 'styles.css');
// The sheets shared by many components' markup (dialogs, tool windows, section bars) define the
// global classes, as the global sheet's own rules do; every other imported sheet is a component's.
const SHARED = ['app/core/dialog/dialog.css', 'app/core/dialog/window.css', 'app/core/ui/section-bar.css'].map((p) => join(src, p));
const componentSheets = imports(styles).filter((p) => p.startsWith(join(src, 'app')) && !SHARED.includes(p));
const name = (p) => relative(src, p);
const globalClasses = new Set([styles, ...SHARED].flatMap((p) => selectors(p).flatMap((s) => s.classes)));
const owners = new Map();
for (const sheet of componentSheets) {
  for (const c of new Set(selectors(sheet).flatMap((s) => s.classes))) {
    if (!globalClasses.has(c)) owners.set(c, [...(owners.get(c) ?? []), sheet]);
  }
}

describe('component sheets in the global sheet', () => {
  it('every sheet beside a component is in the global sheet or in that component', () => {
    const listed = new Set(imports(styles));
    const components = walk(join(src, 'app')).filter((p) => p.endsWith('.ts') && !p.endsWith('.test.ts'));
    const ownSheets = new Set(
      components.flatMap((ts) =>
        [...read(ts).matchAll(/styleUrls?: (\[[^\]]*\]|'[^']*')/g)].flatMap((m) =>
          [...m[1].matchAll(/'([^']+)'/g)].map((u) => join(dirname(ts), u[1])),
        ),
      ),
    );
    const lost = walk(join(src, 'app')).filter((p) => p.endsWith('.css') && !listed.has(p) && !ownSheets.has(p));
    assert.deepEqual(lost.map(name), [], 'sheets that nothing loads');
    assert.deepEqual([...ownSheets].filter((p) => listed.has(p)).map(name), [], 'sheets loaded twice, scoped and global');
  });

  it('no two component sheets style the same class', () => {
    const shared = [...owners].filter(([, sheets]) => sheets.length > 1).map(([c, sheets]) => `.${c}: ${sheets.map(name).join(', ')}`);
    assert.deepEqual(shared, []);
  });

  it("every rule of a component sheet keeps to the sheet's own classes or its component's element", () => {
    const loose = [];
    for (const sheet of componentSheets) {
      const element = elementOf(sheet);
      for (const { selector, classes } of selectors(sheet)) {
        if (/:host|::ng-deep/.test(selector))
          loose.push(`${name(sheet)}: ${selector} (scoping of the framework, which a global sheet does not have)`);
        const own = classes.some((c) => owners.get(c)?.[0] === sheet);
        const onElement = element !== null && new RegExp(`(^|[\\s>+~(,])${element}(?![\\w-])`).test(selector);
        if (!own && !onElement) loose.push(`${name(sheet)}: ${selector}`);
      }
    }
    assert.deepEqual(loose, []);
  });
});
