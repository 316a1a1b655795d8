import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { redo, undo } from '@codemirror/commands';
import { forceParsing, syntaxTree } from '@codemirror/language';
import { diagnosticCount, forEachDiagnostic } from '@codemirror/lint';
import { Text } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { CodeEditorComponent } from './code-editor';
import { JSON_CHECK_MAX_CHARS } from './code-languages';

@Component({
  imports: [CodeEditorComponent],
  template: `<app-code-editor
    [value]="value()"
    [language]="language()"
    [readonly]="readonly()"
    [placeholder]="placeholder()"
    (valueChange)="changes.push($event)"
  />`,
})
class Host {
  readonly value = signal<string | Text>('');
  readonly language = signal('json');
  readonly readonly = signal(false);
  readonly placeholder = signal('');
  readonly changes: string[] = [];
}

// The document is measured by the layout engine; jsdom has none, so give ranges empty boxes.
beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= empty;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

async function render(init: Partial<{ value: string; language: string; readonly: boolean; placeholder: string }> = {}) {
  const fixture = TestBed.createComponent(Host);
  const host = fixture.componentInstance;
  if (init.value !== undefined) host.value.set(init.value);
  if (init.language !== undefined) host.language.set(init.language);
  if (init.readonly !== undefined) host.readonly.set(init.readonly);
  if (init.placeholder !== undefined) host.placeholder.set(init.placeholder);
  fixture.detectChanges();
  const root = fixture.nativeElement as HTMLElement;
  const view = EditorView.findFromDOM(root.querySelector<HTMLElement>('.cm-editor')!)!;
  const settle = () => fixture.detectChanges();
  // A user edit, as typing would make it.
  const type = (text: string, at = view.state.doc.length) =>
    view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' });
  return { fixture, host, root, view, settle, type, doc: () => view.state.doc.toString() };
}

const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });

describe('CodeEditorComponent', () => {
  it('shows the initial value and reports every edit as the whole document', async () => {
    const { host, type, doc } = await render({ value: '{"a":1}' });
    expect(doc()).toBe('{"a":1}');
    type('\n');
    type('x', 0);
    expect(host.changes).toEqual(['{"a":1}\n', 'x{"a":1}\n']);
  });

  it('takes back the text it just reported without a change, keeping the cursor', async () => {
    const { host, view, settle, type } = await render({ value: 'abc' });
    type('d', 1);
    const selection = view.state.selection.main.head;
    host.value.set(host.changes.at(-1)!);
    await settle();
    expect(host.changes).toEqual(['adbc']);
    expect(view.state.selection.main.head).toBe(selection);
  });

  it('replaces the document with an outside value, reports it, and leaves nothing to undo', async () => {
    const { host, view, settle, type, doc } = await render({ value: 'pre()', language: 'javascript' });
    type(';');
    host.value.set('test()');
    await settle();
    expect(doc()).toBe('test()');
    expect(host.changes).toEqual(['pre();', 'test()']);
    // Undo would otherwise write the other script's code into this one.
    expect(undo(view)).toBe(false);
    expect(doc()).toBe('test()');
    type('!');
    expect(undo(view)).toBe(true);
    expect(doc()).toBe('test()');
  });

  it('takes a made document, without reporting it back, until an edit or another value', async () => {
    const made = Text.of(['{', '  "a": "x\\r\\n"', '}']);
    const { host, view, settle, type, doc } = await render({ value: 'first' });
    host.value.set(made);
    await settle();
    expect(view.state.doc).toBe(made);
    expect(host.changes).toEqual([]);
    // The same document again after another text: shown again, not taken for what is shown.
    host.value.set('other');
    await settle();
    host.value.set(made);
    await settle();
    expect(doc()).toBe(made.toString());
    expect(host.changes).toEqual(['other']);
    // Once edited (and the edit taken back by the owner), the document is no longer the one made.
    type('!');
    host.value.set(host.changes.at(-1)!);
    await settle();
    host.value.set(made);
    await settle();
    expect(host.changes).toEqual(['other', `${made.toString()}!`]);
    expect(doc()).toBe(made.toString());
  });

  // The new state is made with the new language already: making its facilities again (on a
  // response of millions of characters) would be work for nothing.
  it('takes a new value and a new language together in one new state', async () => {
    const { host, view, settle, doc } = await render({ value: 'a b', language: 'text' });
    const dispatch = vi.spyOn(view, 'dispatch');
    host.value.set('[1]');
    host.language.set('json');
    await settle();
    expect(doc()).toBe('[1]');
    expect(syntaxTree(view.state).topNode.name).toBe('JsonText');
    expect(dispatch).not.toHaveBeenCalled();
  });

  it('swaps the language in place and keeps the undo history', async () => {
    const { host, view, settle, type, doc } = await render({ value: '[1]' });
    type(',2');
    host.language.set('text');
    await settle();
    host.language.set('no-such-language');
    await settle();
    expect(undo(view)).toBe(true);
    expect(doc()).toBe('[1]');
    expect(redo(view)).toBe(true);
    expect(doc()).toBe('[1],2');
  });

  it('leaves Ctrl+Enter to the page: no blank line, the key not taken', async () => {
    const { view, doc } = await render({ value: 'line' });
    view.dispatch({ selection: { anchor: 2 } });
    const event = key({ key: 'Enter', ctrlKey: true });
    expect(runScopeHandlers(view, event, 'editor')).toBe(false);
    expect(event.defaultPrevented).toBe(false);
    expect(doc()).toBe('line');
    // Other editing keys still work.
    expect(runScopeHandlers(view, key({ key: 'z', ctrlKey: true }), 'editor')).toBe(true);
  });

  it('read-only: rejects edits by keys, stays focusable, and still opens search', async () => {
    const { host, view, root, settle, doc } = await render({ value: 'a\nb', readonly: true });
    expect(view.state.readOnly).toBe(true);
    expect(view.contentDOM.getAttribute('contenteditable')).toBe('false');
    expect(view.contentDOM.tabIndex).toBe(0);
    view.dispatch({ selection: { anchor: 1 } });
    for (const k of [key({ key: 'Enter' }), key({ key: 'Tab' }), key({ key: 'k', ctrlKey: true, shiftKey: true })]) {
      runScopeHandlers(view, k, 'editor');
    }
    expect(doc()).toBe('a\nb');
    expect(runScopeHandlers(view, key({ key: 'f', ctrlKey: true }), 'editor')).toBe(true);
    expect(root.querySelector('.cm-search')).not.toBeNull();
    // The panel of a read-only editor offers no replacing.
    expect(root.querySelector('.cm-search [name="replace"]')).toBeNull();
    expect(host.changes).toEqual([]);

    host.readonly.set(false);
    await settle();
    expect(view.state.readOnly).toBe(false);
    expect(view.contentDOM.getAttribute('contenteditable')).toBe('true');
    expect(view.contentDOM.hasAttribute('tabindex')).toBe(false);
  });

  it('changes the placeholder of an empty editor at once', async () => {
    const { host, root, settle } = await render({ placeholder: 'Runs before the request is sent' });
    const shown = () => root.querySelector('.cm-placeholder')?.textContent;
    expect(shown()).toBe('Runs before the request is sent');
    host.placeholder.set('Runs after the response arrives');
    await settle();
    expect(shown()).toBe('Runs after the response arrives');
    host.placeholder.set('');
    await settle();
    expect(root.querySelector('.cm-placeholder')).toBeNull();
  });

  it('closes a tag typed in HTML', async () => {
    const { view, doc } = await render({ value: '<div', language: 'html' });
    // Closing reads the syntax tree, which a busy machine may not have parsed yet.
    forceParsing(view, view.state.doc.length, 5000);
    const typed = view.state
      .facet(EditorView.inputHandler)
      .some((handle) => handle(view, 4, 4, '>', () => view.state.update({ changes: { from: 4, insert: '>' }, selection: { anchor: 5 } })));
    expect(typed).toBe(true);
    expect(doc()).toBe('<div></div>');
  });

  describe('typing closing tags', () => {
    // Each character as the editor takes a typed one: its input handlers first, else inserted.
    const typeChars = (view: EditorView, text: string) => {
      for (const char of text) {
        forceParsing(view, view.state.doc.length, 5000);
        const at = view.state.selection.main.head;
        const insert = () =>
          view.state.update({ changes: { from: at, insert: char }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
        if (!view.state.facet(EditorView.inputHandler).some((handle) => handle(view, at, at, char, insert))) view.dispatch(insert());
      }
    };
    const cases = [
      {
        name: 'XML, nested, with non-ASCII text',
        language: 'xml',
        typed: '<user><name>Zoë</name></user>',
        want: '<user><name>Zoë</name></user>',
      },
      { name: 'HTML, nested', language: 'html', typed: '<div><p>Hi <b>there</b></p></div>', want: '<div><p>Hi <b>there</b></p></div>' },
      { name: 'another closing tag than the one put in', language: 'xml', typed: '<a></b>', want: '<a></b></a>' },
      { name: 'a name that parts from the tag put in', language: 'xml', typed: '<abc></ab>', want: '<abc></ab></abc>' },
      { name: 'a child typed before the tag put in', language: 'xml', typed: '<a><b/></a>', want: '<a><b/></a>' },
    ];
    for (const c of cases) {
      it(c.name, async () => {
        const { view, doc } = await render({ language: c.language });
        typeChars(view, c.typed);
        expect(doc()).toBe(c.want);
        expect(view.state.selection.main.head).toBe(c.typed.length);
      });
    }

    it('writes out a closing tag the editor did not put in', async () => {
      const { view, doc } = await render({ value: '<a></a>', language: 'xml' });
      view.dispatch({ selection: { anchor: 3 } });
      typeChars(view, '</a>');
      expect(doc()).toBe('<a></a></a>');
    });
  });

  it('destroys its editor with the component', async () => {
    const { fixture, view } = await render({ value: 'x' });
    const box = view.dom.parentElement!;
    fixture.destroy();
    expect(box.querySelector('.cm-editor')).toBeNull();
  });
});

describe('CodeEditorComponent JSON check', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const marks = (view: EditorView) => {
    const found: { from: number; message: string }[] = [];
    forEachDiagnostic(view.state, (d) => found.push({ from: d.from, message: d.message }));
    return found;
  };

  const cases: { name: string; value: string; count: number; from?: number }[] = [
    // Where the mark sits follows the engine's message (some give no position at all).
    { name: 'a member without a value', value: '{"a":}', count: 1 },
    { name: 'an empty list', value: '[]', count: 0 },
    // Nothing typed yet is no error: a new body or an unused variables pane.
    { name: 'an empty document', value: '', count: 0 },
    { name: 'a document of white space only', value: ' \n\t', count: 0 },
    { name: 'white space before a broken value', value: '\n {', count: 1 },
  ];
  for (const c of cases) {
    it(`checks ${c.name} after 400 ms of quiet`, async () => {
      const { view } = await render({ value: c.value });
      await vi.advanceTimersByTimeAsync(399);
      expect(diagnosticCount(view.state)).toBe(0);
      await vi.advanceTimersByTimeAsync(20);
      expect(diagnosticCount(view.state)).toBe(c.count);
      if (c.from !== undefined) expect(marks(view)[0].from).toBe(c.from);
    });
  }

  it('checks a document up to the length limit, and one longer not at all', async () => {
    // An unclosed list of ones: not JSON at any length.
    const unclosed = (length: number) => `[${'1,'.repeat((length - 1) / 2)}`;
    const longest = await render({ value: unclosed(JSON_CHECK_MAX_CHARS - 1) });
    const over = await render({ value: unclosed(JSON_CHECK_MAX_CHARS + 1) });
    expect([longest.view.state.doc.length, over.view.state.doc.length]).toEqual([JSON_CHECK_MAX_CHARS - 1, JSON_CHECK_MAX_CHARS + 1]);
    await vi.advanceTimersByTimeAsync(450);
    expect([diagnosticCount(longest.view.state), diagnosticCount(over.view.state)]).toEqual([1, 0]);
  });

  it('waits for quiet after a change, and drops the marks when switched to text', async () => {
    const { host, view, settle, type } = await render({ value: '[1]' });
    await vi.advanceTimersByTimeAsync(450);
    expect(diagnosticCount(view.state)).toBe(0);
    type(',');
    await vi.advanceTimersByTimeAsync(300);
    type(' ');
    await vi.advanceTimersByTimeAsync(300);
    expect(diagnosticCount(view.state)).toBe(0);
    await vi.advanceTimersByTimeAsync(150);
    expect(diagnosticCount(view.state)).toBe(1);
    expect(marks(view)[0].message).toMatch(/JSON|Unexpected/);
    host.language.set('text');
    await settle();
    expect(diagnosticCount(view.state)).toBe(0);
    expect(view.dom.querySelector('.cm-gutter-lint')).toBeNull();
  });
});
