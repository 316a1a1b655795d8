#!/usr/bin/env node
// Build step after `ng build`: puts the sign-in page, as the built client itself renders it,
// into the entry page, so the first paint needs neither the start script nor the route's chunks.
//
//   node scripts/first-screen.mjs [dist=client/dist/client/browser]
//
// The page is rendered by the real components in headless Chromium, served from the dist folder
// through request interception (no socket, no network), and its markup is copied out, so the
// prerendered screen cannot drift from the page. Its styles are the global sheet's: the page's
// components keep none of their own, which the app would add only once it has started. In the
// entry page it stays hidden unless a small inline script, run before the first paint, finds
// that the app will show the sign-in page there (no stored session, an address that leads to
// it); the app removes it in the same frame as it draws its own first page (core/first-screen.ts).
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromiumLaunch } from './chromium.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const clientRequire = createRequire(join(repo, 'client/package.json'));
const { chromium } = clientRequire('playwright-core');
const dist = resolve(process.argv[2] ?? join(repo, 'client/dist/client/browser'));
// Never resolved: every request to it is answered from the dist folder.
const ORIGIN = 'http://first-screen.invalid';
const MARK = 'vl-first-screen';
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
};

function fail(message) {
  console.error(`first-screen: ${message}`);
  process.exit(1);
}

const indexPath = join(dist, 'index.html');
if (!existsSync(indexPath)) fail(`${indexPath} is missing; run ng build first`);
const index = readFileSync(indexPath, 'utf8');
if (index.includes(MARK)) fail(`${indexPath} already holds a prerendered first screen; build the client afresh`);

function fileFor(url) {
  const path = decodeURIComponent(new URL(url).pathname);
  const full = resolve(dist, '.' + path);
  if (!full.startsWith(dist + sep)) return null;
  if (existsSync(full) && extname(full)) return full;
  // In-app addresses get the entry page, as from the real servers.
  return extname(full) ? null : indexPath;
}

// Shown only where the app will draw the sign-in page before anything else: no stored session
// (the key the session store uses), the entry addresses, no query that changes the page.
// Elsewhere the copy goes before the first paint.
const DECIDE = `(function(){var f=document.getElementById('${MARK}'),s=false;try{var q=new URLSearchParams(location.search);s=!localStorage.getItem('vl_token')&&/^\\/(index\\.html|login)?$/.test(location.pathname)&&!q.has('email')&&!q.has('expired')}catch(e){}if(s)f.removeAttribute('hidden');else f.remove()})();`;

async function render() {
  const browser = await chromium.launch(
    chromiumLaunch(['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update']),
  );
  try {
    const page = await browser.newPage({
      viewport: { width: 1360, height: 860 },
    });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.route('**/*', (route) => {
      const url = route.request().url();
      const file = url.startsWith(ORIGIN + '/') ? fileFor(url) : null;
      if (!file) return route.abort();
      const body = file === indexPath ? index : readFileSync(file);
      return route.fulfill({
        status: 200,
        contentType: TYPES[extname(file)] ?? 'application/octet-stream',
        body,
      });
    });
    await page.goto(`${ORIGIN}/login`);
    await page.locator('app-login h2').waitFor({ timeout: 30000 });
    if (errors.length) fail(`the sign-in page failed while rendering: ${errors.join('; ')}`);
    return await page.evaluate(
      (entryStyles) => {
        const login = document.querySelector('app-login');
        // Angular's view comments are not needed by static markup.
        const markup = login.outerHTML.replace(/<!--[^]*?-->/g, '');
        // Any style element beyond the entry page's own is a component's, added by the framework.
        const ownStyles = document.head.querySelectorAll('style').length > entryStyles;
        return { markup, ownStyles };
      },
      (index.match(/<style[\s>]/g) ?? []).length,
    );
  } finally {
    await browser.close();
  }
}

const { markup, ownStyles } = await render();
if (ownStyles) fail('a component of the sign-in page has styles of its own; put them in the global sheet (src/styles.css)');
const frame = `<div id="${MARK}" hidden inert aria-hidden="true">${markup}</div><script>${DECIDE}</script>`;
if (!index.includes('<app-root></app-root>')) fail(`${indexPath} has no <app-root></app-root>`);
// The style sheet stays a plain link in the head, loaded before the first paint: loaded after
// it, the sheet restyled the page once more, and the engine kept the text faces of both stylings
// (about 3.5 MB). With every page's component styles it is 80 KB (13 KB brotli), counted with
// the first screen's bytes; it also holds the copy's frame (styles.css).
const out = index.replace('<app-root></app-root>', `${frame}<app-root></app-root>`);
writeFileSync(indexPath, out);
console.log(`first-screen: ${indexPath} now holds the sign-in page (${(out.length - index.length).toLocaleString('en')} bytes)`);
