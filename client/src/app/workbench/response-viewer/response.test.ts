import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { Component, inject, signal } from '@angular/core';
import { DeferBlockState, TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { Subject } from 'rxjs';
import { RealtimeService } from '../../core/realtime/realtime.service';
import { APP_SETTINGS } from '../../core/settings';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { reindentJson } from '../code-editor/json-indent';
import { ToastService } from '../../core/toast/toast.service';
import type { ScriptReport, SendResponse, TabRun } from '../sending/records';
import { newRequest } from '../../core/model/request';
import { historyRun } from '../history/history-reopen';
import { TabsState } from '../tabs/tabs-state';
import { TabExamples } from '../tabs/tab-examples';
import { WORKBENCH_STATES, WorkbenchState } from '../state/workbench-state';
import { ResponseComponent } from './response';
import { outcome, response } from '../../../testing/response-fixtures';

@Component({
  imports: [ResponseComponent],
  providers: [WORKBENCH_STATES],
  template: `<app-response [run]="run()" />`,
})
class Host {
  readonly run = signal<TabRun | null>(null);
  readonly workbench = inject(WorkbenchState);
  readonly tabs = inject(TabsState);
  readonly examples = inject(TabExamples);
}

beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= empty;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

const runOf = (res: Partial<SendResponse> | null, extra: Partial<TabRun> = {}): TabRun => ({
  sending: false,
  outcome: outcome({ response: res === null ? null : response(res) }),
  ...extra,
});
const png = { content_type: 'image/png', is_text: false, body: null, body_base64: 'iVBORw0KGgo=', body_size: 8 };

function render(run: TabRun | null = null) {
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: APP_SETTINGS, useValue: { apiUrl: 'http://api.test/api', siteUrl: '', captchaScriptUrl: '', reverb: { key: '' } } },
      { provide: RealtimeService, useValue: { changes: new Subject() } },
    ],
  });
  const fixture = TestBed.createComponent(Host);
  const toasts = TestBed.inject(ToastService);
  fixture.componentInstance.run.set(run);
  fixture.detectChanges();
  const root = fixture.nativeElement as HTMLElement;
  const viewer = fixture.debugElement.children[0].componentInstance as ResponseComponent;
  const set = (next: TabRun | null) => {
    fixture.componentInstance.run.set(next);
    fixture.detectChanges();
  };
  // The element's texts, one per text node, joined by single spaces.
  const text = (selector: string) => {
    const el = root.querySelector(selector);
    if (!el) return null;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const parts: string[] = [];
    while (walker.nextNode()) parts.push(walker.currentNode.textContent!.replace(/\s+/g, ' ').trim());
    return parts.filter(Boolean).join(' ');
  };
  const button = (name: string) =>
    [...root.querySelectorAll('button')].find((b) => b.textContent!.replace(/\s+/g, ' ').trim() === name) ?? null;
  const click = (name: string) => {
    button(name)!.click();
    fixture.detectChanges();
  };
  // The code editor loads with the first body shown: its code, then the editor.
  const shown = async () => {
    for (const block of await fixture.getDeferBlocks()) await block.render(DeferBlockState.Complete);
    fixture.detectChanges();
  };
  const editorText = () => {
    const el = root.querySelector<HTMLElement>('.cm-editor');
    return el ? EditorView.findFromDOM(el)!.state.doc.toString() : null;
  };
  const pressed = () => root.querySelector('.rv-view[aria-pressed="true"]')?.textContent?.trim();
  const open = () => root.querySelector('.ui-bar-tab[aria-current="page"]')?.textContent?.replace(/\s+/g, ' ').trim();
  const { workbench, tabs, examples } = fixture.componentInstance;
  return { fixture, root, viewer, workbench, tabs, examples, toasts, set, text, button, click, shown, editorText, pressed, open };
}

describe('ResponseComponent states', () => {
  it('invites a send before the first outcome, and shows nothing else while the first send runs', () => {
    const { text, set, root } = render();
    expect(text('.rv-center')).toBe('Press Send to see the response here Ctrl + Enter sends the open request.');
    set({ sending: true, outcome: null });
    expect(text('.rv-head')).toBe('Response Sending…');
    expect(root.querySelector('.rv-center')).toBeNull();
    expect(root.querySelector('.rv-bar')).toBeNull();
  });

  it('shows a failed send with its message, and the public-address line only for blocked_network', () => {
    const failed = (code: string): TabRun => ({
      sending: false,
      outcome: outcome({ response: null, error: { code, message: 'Private addresses are not reachable.' } }),
    });
    const { text, set } = render(failed('blocked_network'));
    expect(text('.rv-center')).toBe(
      '! Could not send the request Private addresses are not reachable. The Velmora cloud only calls public addresses. ' +
        'The desktop agent (coming later) will reach localhost and your office network.',
    );
    set(failed('local_send_failed'));
    expect(text('.rv-center')).toBe('! Could not send the request Private addresses are not reachable.');
  });

  it('writes status, time with its phases, size and the history tag in the header', () => {
    const { root, text } = render(runOf({ status: 404, status_text: 'Not Found', time_ms: 87, size: 1536 }, { fromHistory: true }));
    expect(text('.rv-head')).toBe('Response 404 Not Found 87 ms 1.5 KB from history Copy Download');
    const pill = root.querySelector<HTMLElement>('.rv-status')!;
    expect(pill.style.color).toBe('var(--vl-post)');
    expect(root.querySelector('.rv-fact')!.getAttribute('title')).toBe('DNS 1 ms · connect 2 ms · TLS 0 ms · first byte 9 ms');
  });

  it('keeps the previous response on screen while a new send runs', async () => {
    const first = runOf({ body: '{"a":1}' });
    const { set, text, shown, editorText } = render(first);
    await shown();
    set({ ...first, sending: true });
    expect(text('.rv-head')).toBe('Response Sending…');
    expect(editorText()).toBe('{\n  "a": 1\n}');
  });

  it('counts headers and cookies in the section bar and leaves out a count of 0', () => {
    const { root } = render(
      runOf({
        headers: [
          { key: 'A', value: '1' },
          { key: 'B', value: '2' },
        ],
        cookies: [],
      }),
    );
    const labels = [...root.querySelectorAll('.ui-bar-tab')].map((b) => b.textContent!.replace(/\s+/g, ' ').trim());
    expect(labels).toEqual(['Body', 'Headers 2', 'Cookies', 'Console']);
  });
});

describe('ResponseComponent tests pill and section', () => {
  const report = (r: Partial<ScriptReport>): ScriptReport => ({ tests: [], logs: [], errors: [], ...r });
  const test = (name: string, passed: boolean) => ({
    name,
    passed,
    error: passed ? null : 'expected 1 to equal 2',
    script: 'Post-response',
  });

  it('reads passed of all tests in the error tone when one failed, and opens Tests on a click', () => {
    const { root, click, open, text } = render(
      runOf({}, { scripts: report({ tests: [test('status is 200', true), test('has id', false)] }) }),
    );
    const pill = root.querySelector<HTMLElement>('.rv-tests-pill')!;
    expect(pill.textContent!.trim()).toBe('1/2 tests');
    expect(pill.style.color).toBe('var(--vl-er)');
    expect(open()).toBe('Body');
    click('1/2 tests');
    expect(open()).toBe('Tests 1/2');
    expect(text('.rt')).toBe('PASS status is 200 Post-response FAIL has id expected 1 to equal 2 Post-response');
  });

  it('reads "Script error" in the error tone when a script failed without tests', () => {
    const { root, click, text } = render(
      runOf({}, { scripts: report({ errors: [{ script: 'Pre-request', message: 'x is not defined' }] }) }),
    );
    const pill = root.querySelector<HTMLElement>('.rv-tests-pill')!;
    expect(pill.textContent!.trim()).toBe('Script error');
    expect(pill.style.background).toBe('var(--vl-ers)');
    click('Script error');
    expect(text('.rt')).toBe('Pre-request: x is not defined');
  });

  it('suggests a test when the scripts wrote none, and prints their console by level', () => {
    const logs = [
      { level: 'log', text: 'hello', script: 'Pre-request' },
      { level: 'error', text: 'bad', script: 'Post-response' },
    ] as ScriptReport['logs'];
    const { root, click, text } = render(runOf({}, { scripts: report({ logs }) }));
    expect(root.querySelector('.rv-tests-pill')).toBeNull();
    click('Tests');
    expect(text('.rt-none')).toBe('The scripts ran without tests. Add pm.test(...) in Post-response to check the response.');
    expect(root.querySelector('.rt-console')!.textContent).toBe('hello  · Pre-request\nbad  · Post-response\n');
    expect(root.querySelector('.rt-console .rt-log-error')!.textContent).toBe('bad');
  });

  it('counts every one of many tests but lists a hundred, the failed ones first', () => {
    const tests = Array.from({ length: 1000 }, (_, i) => test(`check ${i}`, ![990, 995, 999].includes(i)));
    const { root, click, open, text } = render(runOf({}, { scripts: report({ tests }) }));
    click('997/1000 tests');
    expect(open()).toBe('Tests 997/1000');
    const rows = [...root.querySelectorAll('.rt-row')];
    expect(rows.length).toBe(100);
    const name = (row: Element) => row.querySelector('.rt-name')!.textContent;
    expect(rows.slice(0, 4).map(name)).toEqual(['check 990', 'check 995', 'check 999', 'check 0']);
    expect(rows.filter((r) => r.querySelector('.rt-fail')).length).toBe(3);
    expect(name(rows[99])).toBe('check 96');
    expect(text('.rt-hidden')).toBe('900 more passed tests are not listed.');
  });

  it('shows no Tests section without a report', () => {
    const { button } = render(runOf({}));
    expect(button('Tests')).toBeNull();
  });
});

describe('ResponseComponent reactions to a new run', () => {
  it('goes back to Body when another outcome arrives, but not while the same one stays', () => {
    const first = runOf({});
    const { set, click, open } = render(first);
    click('Console');
    expect(open()).toBe('Console');
    set({ ...first, sending: true });
    expect(open()).toBe('Console');
    set(runOf({}));
    expect(open()).toBe('Body');
  });

  it('opens a 2 MB JSON in Raw, a PNG in Preview, keeps Preview for HTML and returns to Pretty for JSON', async () => {
    const { set, pressed, root, shown, editorText } = render(runOf({ body: `[${'1,'.repeat(1_000_000)}1]` }));
    expect(pressed()).toBe('Raw');
    set(runOf(png));
    expect(pressed()).toBe('Preview');
    expect(root.querySelector('img')!.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    set(runOf({ content_type: 'text/html', body: '<p>hi</p>' }));
    expect(pressed()).toBe('Preview');
    expect(root.querySelector('iframe')).not.toBeNull();
    set(runOf({ body: '{"a":1}' }));
    await shown();
    expect(pressed()).toBe('Pretty');
    expect(editorText()).toBe('{\n  "a": 1\n}');
  });

  it('keeps the chosen view for the next response of the same kind', async () => {
    const { set, click, pressed, shown, editorText } = render(runOf({ body: '{"a":1}' }));
    await shown();
    click('Raw');
    expect(editorText()).toBe('{"a":1}');
    set(runOf({ body: '{"b":2}' }));
    expect(pressed()).toBe('Raw');
    expect(editorText()).toBe('{"b":2}');
  });

  it('does not parse or re-indent a body over 1 MiB on arrival, only once Pretty is shown', async () => {
    const body = `{"rows":[${'{"id":12345678901234567890},'.repeat(40_000)}{}]}`;
    const parse = vi.spyOn(JSON, 'parse');
    // The re-indenter makes its result from code units with String.fromCharCode.
    const units = vi.spyOn(String, 'fromCharCode');
    try {
      const { click, pressed, shown, editorText } = render(runOf({ body }));
      await shown();
      expect(pressed()).toBe('Raw');
      expect(parse.mock.calls.some(([text]) => text === body)).toBe(false);
      expect(units).not.toHaveBeenCalled();
      expect(editorText()).toBe(body);
      click('Pretty');
      expect(units).toHaveBeenCalled();
      expect(editorText()!.startsWith('{\n  "rows": [\n    {\n      "id": 12345678901234567890\n    },')).toBe(true);
    } finally {
      parse.mockRestore();
      units.mockRestore();
    }
  });
});

describe('ResponseComponent body views', () => {
  // Pretty hands the editor the re-indented text as lines; the document must be exactly what
  // the editor made of the joined text before, wherever the lines were cut.
  const bodies: [string, string][] = [
    ['nested records', '{"a":{"b":[1,{"c":null}]},"d":[],"e":"\\u00e9"}'],
    ['lines longer than the pieces the text is made in', `[{"k":"${'x'.repeat(20_000)}"},"${'\\"'.repeat(9_000)}",1]`],
    ['CR LF between tokens, escaped CR LF inside strings', '{\r\n  "a": "x\\r\\ny",\r\n  "b": [\r\n 1 ]\r\n}'],
    ['not JSON, with CR LF, as sent', '{"a":\r\n"b\r\nc"'],
  ];
  it.each(bodies)('shows in Pretty exactly the joined text: %s', async (_name, body) => {
    const { root, pressed, shown } = render(runOf({ body }));
    await shown();
    expect(pressed()).toBe('Pretty');
    const doc = EditorView.findFromDOM(root.querySelector<HTMLElement>('.cm-editor')!)!.state.doc;
    const joined = EditorState.create({ doc: reindentJson(body) ?? body }).doc;
    expect(doc.length).toBe(joined.length);
    expect(doc.lines).toBe(joined.lines);
    expect(doc.eq(joined)).toBe(true);
  });

  it('describes a binary body outside Preview, with "unknown type" when it has none', () => {
    const { text, click } = render(runOf({ content_type: null, is_text: false, body: null, body_base64: 'AAAA', body_size: 3 }));
    expect(text('.rv-pane')).toBe('Binary response (unknown type, 3 B). Use Preview or Download.');
    click('Preview');
    expect(text('.rv-pane')).toBe('No preview for this type. Use Pretty, Raw or Download.');
  });

  it('reports a cut body above the view', () => {
    const { text } = render(runOf({ truncated: true, content_type: 'text/plain', body: 'abc' }));
    expect(text('.rv-note')).toBe('Only the first 10 MB are shown.');
  });

  describe('a reopened history entry', () => {
    const entry = (meta: Partial<SendResponse>, body: string): TabRun =>
      historyRun(
        {
          id: 7,
          method: 'GET',
          url: 'https://api.example.com/big',
          item_name: null,
          request: newRequest(),
          response_meta: { status: 200, status_text: 'OK', content_type: 'text/plain', is_text: true, ...meta },
          response_body: body,
          error: null,
        },
        null,
      );
    const cases: { name: string; run: TabRun; note: string | null }[] = [
      { name: 'kept whole', run: entry({ size: 3, truncated: false }, 'abc'), note: null },
      {
        name: 'cut by the backend, counted in bytes of the kept text',
        run: entry({ size: 5_000_000, truncated: true }, 'é'.repeat(600)),
        note: 'History kept only the first 1.2 KB of this response.',
      },
      {
        name: 'cut at one mebibyte',
        run: entry({ size: 20_000_000, truncated: true }, 'x'.repeat(1024 * 1024)),
        note: 'History kept only the first 1.00 MB of this response.',
      },
    ];
    for (const c of cases) {
      it(`says what history kept: ${c.name}`, () => {
        const { root } = render(c.run);
        expect(root.querySelector('.rv-note')?.textContent?.trim() ?? null).toBe(c.note);
      });
    }
  });

  it('previews HTML in a fully sandboxed frame whose document loads nothing and runs nothing', () => {
    const body =
      '<h1 onclick="steal()">Hi</h1><script>steal()</script><img src="https://x.io/t.png" onerror="steal()"><a href="javascript:steal()">x</a>';
    const { root, click } = render(runOf({ content_type: 'text/html', body }));
    click('Preview');
    const frame = root.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')).toBe('');
    expect(frame.getAttribute('title')).toBe('HTML preview');
    const doc = frame.getAttribute('srcdoc')!;
    expect(doc).toContain(
      `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'">`,
    );
    // The framework's sanitiser disarms an unsafe address by prefixing it with "unsafe:".
    expect(doc.slice(doc.indexOf('<body>'))).toBe(
      '<body><h1>Hi</h1><img src="https://x.io/t.png"><a href="unsafe:javascript:steal()">x</a></body></html>',
    );
  });

  it('never makes a data address for a body that is not an image', () => {
    const { root, click } = render(runOf({ content_type: 'text/plain', is_text: false, body: null, body_base64: 'PHN2Zz4=' }));
    click('Preview');
    expect(root.querySelector('img')).toBeNull();
    expect(root.innerHTML).not.toContain('data:');
  });

  it('lists headers and cookies with their defaults and flags', () => {
    const cookies = [
      {
        name: 'sid',
        value: 'abc',
        path: '/app',
        expires: 'Wed, 01 Jan 2031 00:00:00 GMT',
        http_only: true,
        secure: true,
        same_site: 'Lax',
      },
      { name: 'theme', value: 'dark', path: '', expires: null, http_only: false, secure: false, same_site: null },
    ];
    const { root, click } = render(runOf({ headers: [{ key: 'Content-Type', value: 'application/json' }], cookies }));
    click('Headers 1');
    expect([...root.querySelectorAll('.rv-headers tr')].map((r) => r.textContent!.trim())).toEqual(['Content-Typeapplication/json']);
    click('Cookies 2');
    const cells = [...root.querySelectorAll('.rv-cookies tr')].map((r) => [...r.children].map((c) => c.textContent!.trim()));
    expect(cells).toEqual([
      ['Name', 'Value', 'Path', 'Expires', 'Flags'],
      ['sid', 'abc', '/app', 'Wed, 01 Jan 2031 00:00:00 GMT', 'HttpOnly Secure Lax'],
      ['theme', 'dark', '/', 'Session', ''],
    ]);
  });

  it('says so when the server set no cookies', () => {
    const { text, click } = render(runOf({}));
    click('Cookies');
    expect(text('.rv-pane')).toBe('The server did not set any cookies.');
  });

  it('shows the phases, the server and the redirects above the raw exchange in the Console', () => {
    const { text, click } = render(runOf({ redirects: [{}, {}], body: 'ok', content_type: 'text/plain' }));
    click('Console');
    expect(text('.rv-facts')).toBe('DNS 1 ms Connect 2 ms TLS 0 ms First byte 9 ms Total 12 ms Server 127.0.0.1 2 redirect(s) followed');
    expect(text('.rv-raw')).toBe('GET http://127.0.0.1/x HTTP 200 OK ok');
  });
});

describe('ResponseComponent copy and download', () => {
  const clipboard = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  const setClipboard = (value: unknown) => Object.defineProperty(navigator, 'clipboard', { value, configurable: true });
  afterEach(() => {
    if (clipboard) Object.defineProperty(navigator, 'clipboard', clipboard);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });

  it('copies the body and says so', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard({ writeText });
    const { viewer, toasts } = render(runOf({ body: '{"a":1}' }));
    await viewer.copy();
    expect(writeText).toHaveBeenCalledWith('{"a":1}');
    expect(toasts.toasts().map((t) => [t.kind, t.text])).toEqual([['ok', 'Response copied.']]);
  });

  it('ends in "Copy failed." when the browser refuses and when there is no clipboard at all', async () => {
    setClipboard({ writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) });
    const { viewer, toasts } = render(runOf({ body: 'x' }));
    await viewer.copy();
    setClipboard(undefined);
    await viewer.copy();
    expect(toasts.toasts().map((t) => [t.kind, t.text])).toEqual([
      ['error', 'Copy failed.'],
      ['error', 'Copy failed.'],
    ]);
  });

  it('copies nothing from an empty body, and cannot copy a binary one', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard({ writeText });
    const { viewer, toasts, set, button } = render(runOf({ status: 204, status_text: 'No Content', body: '' }));
    await viewer.copy();
    expect(writeText).not.toHaveBeenCalled();
    expect(toasts.toasts()).toEqual([]);
    set(runOf(png));
    expect(button('Copy')!.disabled).toBe(true);
  });

  it('downloads through an object address named after the final address, released 1000 ms later', () => {
    vi.useFakeTimers();
    const create = vi.fn(() => 'blob:x');
    const revoke = vi.fn();
    const { createObjectURL, revokeObjectURL } = URL;
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const clicks: { href: string; download: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.getAttribute('href')!, download: this.download });
    });
    try {
      const { viewer } = render(runOf({ ...png, final_url: 'https://cdn.x.io/img/logo.png?v=3' }));
      viewer.download();
      expect(clicks).toEqual([{ href: 'blob:x', download: 'logo.png' }]);
      expect((create.mock.calls[0] as unknown as [Blob])[0].type).toBe('image/png');
      vi.advanceTimersByTime(999);
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(revoke).toHaveBeenCalledWith('blob:x');
    } finally {
      click.mockRestore();
      Object.assign(URL, { createObjectURL, revokeObjectURL });
      vi.useRealTimers();
    }
  });
});

describe('ResponseComponent Save example', () => {
  it("is offered for a text response of a saved request to someone who may edit, and goes through the tabs' examples", () => {
    const { workbench, tabs, examples, set, button, fixture } = render();
    workbench.init(1, true);
    tabs.open(7);
    set(runOf({ body: '{"id":1}' }));
    const save = button('Save example')!;
    expect(save.getAttribute('title')).toBe("Keep this response in the request's docs");
    const keep = vi.spyOn(examples, 'saveExample').mockResolvedValue();
    save.click();
    expect(keep).toHaveBeenCalledWith(7, expect.objectContaining({ body: '{"id":1}' }));
    set(runOf(png));
    expect(button('Save example')).toBeNull();
    tabs.newScratch();
    set(runOf({ body: '{}' }));
    fixture.detectChanges();
    expect(button('Save example')).toBeNull();
  });

  it('is not offered to a viewer', () => {
    const { workbench, tabs, set, button } = render();
    workbench.init(1, false);
    tabs.open(7);
    set(runOf({ body: '{}' }));
    expect(button('Save example')).toBeNull();
  });
});
