// The first screen in real Chromium against the real backend stand-in: the sign-in page the
// build prerenders into the entry page, seen before the app starts (its start script blocked),
// only where the app itself would show it, and replaced by the app's own page in one frame
// with nothing moved.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { expectTitle, startStack } from './stack.mjs';
import { newPerson, signInAs } from './people.mjs';

// What the first screen shows, read from the page: the prerendered copy's state and the text a
// person sees.
function firstScreen() {
  const frame = document.getElementById('vl-first-screen');
  return {
    frame: frame === null ? 'absent' : frame.checkVisibility({ visibilityProperty: true }) ? 'shown' : 'hidden',
    text: document.body.innerText,
  };
}

/** The text of every style element of the page. */
function styleTexts() {
  return [...document.querySelectorAll('style')].map((s) => s.textContent);
}

// Boxes of the sign-in page's parts, wherever they are drawn from.
function boxes() {
  const parts = {
    aside: 'aside',
    headline: 'h1',
    title: 'h2',
    tabs: 'nav[aria-label="Account"]',
    email: 'input[type="email"]',
    password: 'input[type="password"]',
    button: 'button[type="submit"]',
  };
  const out = {};
  for (const [name, selector] of Object.entries(parts)) {
    const seen = [...document.querySelectorAll(selector)].filter((e) => e.checkVisibility({ visibilityProperty: true }));
    const r = seen.length === 1 ? seen[0].getBoundingClientRect() : null;
    out[name] = r ? [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 2) / 2) : `${seen.length} seen`;
  }
  return out;
}

// From the page's start: at every frame the browser draws, how many "Welcome back" headings are
// on screen and whether sign-in text shows at all.
function sampleFrames() {
  window.__frames = [];
  const sample = () => {
    const titles = [...document.querySelectorAll('h2')].filter(
      (h) => h.textContent.trim() === 'Welcome back' && h.checkVisibility({ visibilityProperty: true }),
    );
    window.__frames.push({ titles: titles.length, signIn: /Welcome back|Sign in/.test(document.body?.innerText ?? '') });
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
}

describe('the first screen', () => {
  let stack;
  let session;

  before(async () => {
    stack = await startStack();
    session = await newPerson(stack, { name: 'Ada Lovelace', email: 'ada@example.com' });
  });
  after(async () => stack?.stop());

  // A page whose storage holds a session (any token) or none from its first script on.
  async function pageWith(context, token, { blockApp }) {
    const page = await context.newPage();
    await page.addInitScript((t) => {
      localStorage.clear();
      if (t) localStorage.setItem('vl_token', t);
    }, token);
    if (blockApp) await page.route(/\/main-[^/]*\.js$/, (route) => route.abort());
    return page;
  }

  it('shows the prerendered sign-in page before the app starts only where the app shows it first', async () => {
    const cases = [
      { name: 'signed out, the root', path: '/', token: null, want: 'shown' },
      { name: 'signed out, the sign-in page', path: '/login', token: null, want: 'shown' },
      { name: 'signed out, the sign-in page with a return address', path: '/login?returnUrl=%2Fworkspaces', token: null, want: 'shown' },
      { name: 'signed out, the entry file', path: '/index.html', token: null, want: 'shown' },
      { name: 'signed out, an ended session (the page adds a notice)', path: '/login?expired=1', token: null, want: 'absent' },
      { name: 'signed out, a given address (the page fills it in)', path: '/login?email=a%40b.c', token: null, want: 'absent' },
      { name: 'signed out, registration', path: '/register', token: null, want: 'absent' },
      { name: 'signed out, the status page', path: '/status', token: null, want: 'absent' },
      { name: 'signed in, the root', path: '/', token: 'vlm_stored', want: 'absent' },
      { name: 'signed in, the sign-in page', path: '/login', token: 'vlm_stored', want: 'absent' },
      { name: 'signed in, the workspace list', path: '/workspaces', token: 'vlm_stored', want: 'absent' },
    ];
    const context = await stack.newContext();
    for (const c of cases) {
      const page = await pageWith(context, c.token, { blockApp: true });
      await page.goto(stack.clientOrigin + c.path);
      const seen = await page.evaluate(firstScreen);
      assert.equal(seen.frame, c.want, c.name);
      if (c.want === 'shown') {
        assert.match(seen.text, /Welcome back\s+Sign in to your workspaces\./, c.name);
        assert.deepEqual(
          Object.values(await page.evaluate(boxes)).filter((b) => typeof b === 'string'),
          [],
          `${c.name}: every part is drawn once`,
        );
      } else {
        assert.doesNotMatch(seen.text, /Welcome back|Sign in|Password/, `${c.name}: no sign-in content before the app starts`);
      }
      await page.close();
    }
  });

  it('hands over to the app in one frame, with every part where the prerendered page drew it', async () => {
    const context = await stack.newContext();
    const blocked = await pageWith(context, null, { blockApp: true });
    await blocked.goto(stack.clientOrigin + '/');
    await blocked.evaluate(() => document.fonts.ready);
    const prerendered = await blocked.evaluate(boxes);
    const entryStyles = await blocked.evaluate(styleTexts);
    await blocked.close();

    const page = await pageWith(context, null, { blockApp: false });
    await page.addInitScript(sampleFrames);
    await page.goto(stack.clientOrigin + '/');
    await page.waitForURL('**/login?returnUrl=%2F');
    await expectTitle(page, 'Sign in · Velmora');
    await page.waitForFunction(() => !document.getElementById('vl-first-screen') && window.__frames.length > 3);
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await page.evaluate(boxes), prerendered);
    // Both pages are styled by the global sheet alone: the hand-over adds no style to the page.
    assert.deepEqual(await page.evaluate(styleTexts), entryStyles, 'the app added no component style');
    // Frames drawn before the entry page's body was read are the browser's own, as before.
    const frames = await page.evaluate(() => window.__frames);
    const first = frames.findIndex((f) => f.titles === 1);
    assert.ok(first >= 0, 'the sign-in page was drawn');
    assert.deepEqual(
      frames.slice(first).filter((f) => f.titles !== 1),
      [],
      'from then on every frame shows exactly one sign-in page: no blank frame, no doubled page',
    );
    // The app's own e-mail field has the focus, so typing goes there at once.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('autocomplete')), 'email');
    await page.keyboard.type('ada@');
    assert.equal(await page.getByLabel('Email').inputValue(), 'ada@');
    // The app's own page answers: the form is live, not the inert copy.
    await page.getByLabel('Email').fill('ada@example.com');
    assert.equal(await page.getByLabel('Email').inputValue(), 'ada@example.com');
  });

  it('never shows sign-in content to a signed-in person, from the first frame to their page', async () => {
    const context = await stack.newContext();
    await signInAs(stack, context, session);
    const page = await context.newPage();
    await page.addInitScript(sampleFrames);
    await page.goto(stack.clientOrigin + '/');
    await page.waitForURL('**/workspaces');
    await page.getByRole('button', { name: 'Account menu' }).waitFor();
    const frames = await page.evaluate(() => window.__frames);
    assert.ok(frames.length > 0, 'frames were drawn');
    assert.deepEqual(
      frames.filter((f) => f.signIn || f.titles > 0),
      [],
      'no frame shows sign-in text',
    );
    assert.equal(await page.locator('#vl-first-screen').count(), 0);
  });
});
