// What a new user meets first, in real Chromium against the real backend stand-in: the form
// for a new team workspace with its name field ready for typing, an empty JSON body and empty
// GraphQL variables without an error mark, the OAuth 2.0 form's button, a long request name
// cut with an ellipsis, the Docs tab of a workspace without collections, and an HTML answer
// whose title is not drawn as page content. Screenshots at 1440×900, 1280×720 and 1024×700.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { expectSoon, shoot, startStack } from './stack.mjs';
import { newPerson, post, signInAs } from './people.mjs';

const SIZES = [
  { width: 1440, height: 900 },
  { width: 1280, height: 720 },
  { width: 1024, height: 700 },
];
const LONG_NAME = 'Create a sales bill for the north branch with every line item, tax and discount of the month';

describe('what a new user meets first', () => {
  let stack;
  let target;
  let workspaceId;
  let page;

  before(async () => {
    stack = await startStack();
    target = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><html><head><title>Shop home</title></head><body><h1>Welcome to the shop</h1></body></html>');
    });
    await new Promise((done) => target.listen(0, '127.0.0.1', done));
    const ada = await newPerson(stack, { name: 'Ada Lovelace', email: 'ada@example.com' });
    workspaceId = (await post('workspace_list', {}, ada.token)).data[0].id;
    page = await signInAs(stack, stack.context, ada);
    page.setDefaultTimeout(10000);
  });
  after(async () => {
    target?.closeAllConnections();
    await new Promise((done) => (target ? target.close(done) : done()));
    await stack?.stop();
  });

  const focused = () => page.evaluate(() => document.activeElement?.getAttribute('placeholder') ?? document.activeElement?.tagName);
  const section = (name) => page.getByRole('navigation', { name: 'Request sections' }).getByRole('button', { name });
  const errorMarks = (scope) => page.locator(`${scope} .cm-lint-marker-error, ${scope} .cm-lintRange-error`).count();
  const shots = async (name) => {
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await shoot(page, `${name}-${size.width}x${size.height}`);
    }
    await page.setViewportSize({ width: 1280, height: 860 });
  };
  const quickRequest = async () => {
    await page.goto(`${stack.clientOrigin}/w/${workspaceId}`);
    await page.getByRole('button', { name: 'New request tab' }).click();
    await page.getByLabel('Request name').waitFor();
  };

  it('gives the sign-in page’s e-mail field the focus, and a first click on "Sign in" still submits', async () => {
    const visitor = await (await stack.newContext()).newPage();
    await visitor.goto(`${stack.clientOrigin}/login?email=`);
    await expectSoon(() => visitor.evaluate(() => document.activeElement?.getAttribute('autocomplete')), 'email');
    // Leaving the untouched field for the button moves nothing under the pointer.
    await visitor.getByRole('button', { name: 'Sign in' }).click();
    await visitor.getByText('Enter your password.').waitFor();
    await visitor.getByText('Enter a valid email address.').waitFor();
  });

  it('puts the focus in the name field of the new team workspace form, however it opens', async () => {
    await page.goto(`${stack.clientOrigin}/workspaces?new=1`);
    await page.getByRole('heading', { name: 'New team workspace' }).waitFor();
    await expectSoon(focused, 'e.g. Tandrel4 Team');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('link', { name: '+ New team workspace' }).click();
    await expectSoon(focused, 'e.g. Tandrel4 Team');
    await page.keyboard.type('Shop team');
    assert.equal(await page.getByLabel('Name').inputValue(), 'Shop team');
  });

  it('marks no error in an empty JSON body or empty GraphQL variables, and marks JSON that is broken', async () => {
    await quickRequest();
    await section('Body').click();
    await page.getByRole('radio', { name: 'raw' }).check();
    const body = page.locator('app-builder-body .cm-content');
    await body.waitFor();
    // The check runs 400 ms after the editor opens.
    await page.waitForTimeout(800);
    assert.equal(await errorMarks('app-builder-body'), 0, 'an empty body is no error');
    await body.click();
    await page.keyboard.insertText('{"a":}');
    await expectSoon(() => errorMarks('app-builder-body').then((n) => n > 0), true);
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');
    await expectSoon(() => errorMarks('app-builder-body'), 0);

    await page.getByRole('radio', { name: 'GraphQL' }).check();
    await page.locator('.bb-pane').nth(1).locator('.cm-content').waitFor();
    await page.waitForTimeout(800);
    assert.equal(await errorMarks('.bb-pane'), 0, 'empty variables are no error');
  });

  it('draws the OAuth 2.0 token button with room beside its words, and cuts a long name with an ellipsis', async () => {
    await quickRequest();
    await page.getByLabel('Request name').fill(LONG_NAME);
    await section('Authorization').click();
    await page.getByLabel('Type').selectOption({ label: 'OAuth 2.0' });
    const button = page.getByRole('button', { name: 'Get new access token' });
    await button.waitFor();
    const sides = await button.evaluate((b) => {
      const words = document.createRange();
      words.selectNodeContents(b);
      const [outer, inner] = [b.getBoundingClientRect(), words.getBoundingClientRect()];
      return [Math.round(inner.left - outer.left), Math.round(outer.right - inner.right)];
    });
    assert.ok(
      sides.every((side) => side >= 10),
      `room beside the words: ${sides}`,
    );

    await button.scrollIntoViewIfNeeded();
    await shots('oauth2-token-button');

    // The name field once left, as when the user goes on to the next field.
    const name = page.getByLabel('Request name');
    const cut = await name.evaluate((el) => {
      el.blur();
      el.scrollIntoView({ block: 'nearest' });
      return { overflow: el.scrollWidth > el.clientWidth, style: getComputedStyle(el).textOverflow };
    });
    assert.deepEqual(cut, { overflow: true, style: 'ellipsis' });
    await shots('oauth2-long-name');
  });

  it('shows the Docs tab of a workspace without collections without an empty collection choice', async () => {
    await page.goto(`${stack.clientOrigin}/w/${workspaceId}?tab=docs`);
    await page.getByText('Create a collection in APIs first. Its docs show up here.').waitFor();
    assert.equal(await page.getByLabel('Collection to read').count(), 0);
    await shots('docs-empty-workspace');
  });

  it('previews an HTML answer without drawing its title as content', async () => {
    await quickRequest();
    await page.getByLabel('Request URL').fill(`http://127.0.0.1:${target.address().port}/home`);
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await page.locator('.rv-status', { hasText: '200 OK' }).waitFor();
    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    const frame = page.frameLocator('iframe[title="HTML preview"]');
    await frame.getByRole('heading', { name: 'Welcome to the shop' }).waitFor();
    assert.equal((await frame.locator('body').innerText()).trim(), 'Welcome to the shop');
  });
});
