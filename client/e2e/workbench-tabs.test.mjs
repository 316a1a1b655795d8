// Open tabs in the workbench, in real Chromium against the real backend stand-in and a
// loopback target: a strip of many tabs that scrolls in its own box without covering any
// control, an unsaved tab kept in a collection under the name given in the dialog, the
// response view after a large answer, and closing tags typed into a raw body.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { expectSoon, shoot, startStack } from './stack.mjs';
import { startJsonTarget } from './json-target.mjs';
import { newPerson, post, signInAs } from './people.mjs';

const SIZES = [
  [1440, 900],
  [1280, 720],
  [1024, 700],
];
const LONG_NAME = 'Create a sales bill for the northern branch with every line item and its tax';

// 3 MiB of JSON: a body the viewer opens in Raw.
const ROW = '{"id":1234567,"name":"row","price":1.50},';
const BIG = `[${ROW.repeat(Math.floor((3 * 1024 * 1024) / ROW.length))}{}]`;

describe('open tabs in the workbench', () => {
  let stack;
  let target;
  let ada;
  let workspaceId;
  let page;

  before(async () => {
    stack = await startStack();
    // /big answers the large body, anything else a few bytes.
    target = await startJsonTarget((entry) => [200, entry.url.startsWith('/big') ? BIG : '{"ok":true}']);
    ada = await newPerson(stack, { name: 'Ada Lovelace', email: 'ada@example.com' });
    workspaceId = (await post('workspace_list', {}, ada.token)).data[0].id;
    await post('collection_store', { workspace_id: workspaceId, name: 'Shop API' }, ada.token);
    page = await signInAs(stack, stack.context, ada);
    page.setDefaultTimeout(10000);
    // Going to the page again leaves the unsaved tabs of the test before.
    page.on('dialog', (d) => d.accept());
  });
  after(async () => {
    await stack?.stop();
    await target?.close();
  });

  const open = async () => {
    await page.goto(`${stack.clientOrigin}/w/${workspaceId}`);
    await page.getByRole('tree', { name: 'Collections' }).waitFor();
  };
  const strip = () => page.getByRole('tablist', { name: 'Open requests' });
  const newTab = () => page.getByRole('button', { name: 'New request tab' }).click();
  const toast = (text) => page.locator('.vl-toast', { hasText: text }).first().waitFor();
  const pressedView = () => page.locator('.rv-view[aria-pressed="true"]').innerText();
  /** Sends the active tab and waits for the answer of `size` (as the viewer writes it). */
  const send = async (path, size) => {
    const before = target.seen.length;
    await page.getByLabel('Request URL').fill(`${target.origin}${path}`);
    await page.getByRole('button', { name: 'Send' }).click();
    await expectSoon(() => target.seen.length, before + 1);
    await page.getByText('Sending…').waitFor({ state: 'hidden' });
    await page.locator('.rv-fact', { hasText: size }).waitFor();
  };

  /** Where the strip's parts are drawn: which of them are wholly shown and free to click. */
  const stripFacts = () =>
    page.evaluate(() => {
      const box = (el) => el.getBoundingClientRect();
      const hits = (el) => {
        const r = box(el);
        const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return at !== null && el.contains(at);
      };
      const inside = (r, o) => r.width > 0 && r.left >= o.left - 0.5 && r.right <= o.right + 0.5;
      const list = document.querySelector('[aria-label="Open requests"]');
      const view = { left: 0, right: document.documentElement.clientWidth };
      const tabs = [...list.querySelectorAll('[role="tab"]')];
      const active = tabs.find((t) => t.getAttribute('aria-selected') === 'true');
      const plus = document.querySelector('[aria-label="New request tab"]');
      const picker = document.querySelector('app-env-picker');
      return {
        scrolls: list.scrollWidth > list.clientWidth,
        pageWider: document.documentElement.scrollWidth > document.documentElement.clientWidth,
        activeWhole: inside(box(active), box(list)) && hits(active.querySelector('.wb-close')),
        // Every close button drawn inside the list's box is free to click.
        coveredCloses: tabs
          .map((t) => t.querySelector('.wb-close'))
          .filter((c) => inside(box(c), box(list)) && !hits(c))
          .map((c) => c.getAttribute('aria-label')),
        plusWhole: inside(box(plus), view) && box(plus).left >= box(list).right - 0.5 && hits(plus),
        pickerWhole: inside(box(picker), view) && hits(picker.querySelector('select')) && hits(picker.querySelector('button')),
      };
    });
  const WHOLE = { scrolls: true, pageWider: false, activeWhole: true, coveredCloses: [], plusWhole: true, pickerWhole: true };

  it('scrolls many tabs in the strip itself: the active tab, every close button, "+" and the environment picker stay whole', async () => {
    await open();
    for (let i = 0; i < 9; i++) await newTab();
    // The active tab grows with its name.
    await page.getByLabel('Request name').fill(LONG_NAME);
    await page.waitForTimeout(150);
    assert.deepEqual(await stripFacts(), WHOLE, 'renamed');
    // At each size: first as the window was resized with the long-named last tab active, then
    // with the first tab chosen without the browser's help, then the last again.
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      for (const pick of ['resized', 'first', 'last']) {
        const tabs = strip().getByRole('tab');
        if (pick !== 'resized') await (pick === 'first' ? tabs.first() : tabs.last()).evaluate((el) => el.click());
        await page.waitForTimeout(150);
        assert.deepEqual(await stripFacts(), WHOLE, `${width}×${height}, ${pick}`);
        if (pick === 'resized') await shoot(page, `tab-strip-many-${width}`);
      }
    }
    await page.setViewportSize({ width: 1280, height: 860 });
  });

  it('keeps an unsaved tab in a collection under the name given in the dialog, a blank one refused', async () => {
    await open();
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    const importing = page.getByRole('dialog');
    await importing.getByLabel('Paste cURL, JSON or YAML').fill(`curl '${target.origin}/upload' -F 'note=hi'`);
    await importing.getByRole('button', { name: 'Import', exact: true }).click();
    await importing.waitFor({ state: 'detached' });
    const urlName = `${target.origin.replace('http://', '')}/upload`;
    await page.keyboard.press('Control+s');
    const dialog = page.getByRole('dialog', { name: 'Save to a collection' });
    const name = dialog.getByLabel('Name', { exact: true });
    assert.equal(await name.inputValue(), urlName);
    assert.equal(await name.getAttribute('maxlength'), '150');
    await shoot(page, 'save-to-collection');
    const save = dialog.getByRole('button', { name: 'Save', exact: true });
    for (const blank of ['', '   ']) {
      await name.fill(blank);
      await expectSoon(() => save.isDisabled(), true);
    }
    await name.fill('  Upload a note  ');
    await save.click();
    await toast('Saved "Upload a note".');
    const { data } = await post('collection_list', { workspace_id: workspaceId }, ada.token);
    assert.deepEqual(
      data.items.map((i) => i.name),
      ['Upload a note'],
    );
    await strip()
      .getByRole('tab', { name: /Upload a note/ })
      .waitFor();
    assert.equal(await page.getByLabel('Request name').inputValue(), 'Upload a note');
  });

  it('opens a large answer in Raw for that answer alone; the next one, in any tab, shows the view last chosen', async () => {
    await open();
    await newTab();
    await send('/big', '3.00 MB');
    assert.equal(await pressedView(), 'Raw');
    await newTab();
    await send('/small', '11 B');
    assert.equal(await pressedView(), 'Pretty', 'another tab');
    await strip().getByRole('tab').first().click();
    await expectSoon(pressedView, 'Raw');
    await send('/small', '11 B');
    assert.equal(await pressedView(), 'Pretty', 'the same tab');
    // A view the user picks stays, for the next answer and in the other tab.
    await page.getByRole('button', { name: 'Raw', exact: true }).click();
    await send('/small?again', '11 B');
    assert.equal(await pressedView(), 'Raw');
    await strip().getByRole('tab').last().click();
    await expectSoon(pressedView, 'Raw');
  });

  it('steps over a closing tag the editor put in when the same one is typed, in XML and HTML', async () => {
    await open();
    await newTab();
    await page.getByLabel('Method').selectOption('POST');
    await page.getByRole('navigation', { name: 'Request sections' }).getByRole('button', { name: /^Body/ }).click();
    await page.getByRole('radio', { name: 'raw' }).check();
    const editor = page.locator('app-builder .cm-content');
    const typed = async (language, text) => {
      await page.getByLabel('Raw language').selectOption(language);
      await editor.click();
      await page.keyboard.press('Control+a');
      await page.keyboard.press('Delete');
      await page.keyboard.type(text);
      await expectSoon(() => editor.innerText(), text);
    };
    await typed('html', '<div><p>Hi <b>there</b></p></div>');
    await typed('xml', '<user><name>Zoë</name><tags><tag>a</tag></tags></user>');
    await page.getByLabel('Request URL').fill(`${target.origin}/users`);
    await page.getByRole('button', { name: 'Send' }).click();
    await expectSoon(() => target.seen.at(-1)?.url, '/users');
    assert.equal(target.seen.at(-1).body, '<user><name>Zoë</name><tags><tag>a</tag></tags></user>');
  });
});
