import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { EditorView } from '@codemirror/view';
import type { RequestScripts } from '../../core/model/request';
import { ScriptEditorComponent, type ScriptLevel } from './script-editor';
import { SCRIPT_SNIPPETS, withSnippet } from './script-snippets';

@Component({
  imports: [ScriptEditorComponent],
  template: `<app-script-editor
    [scripts]="scripts()"
    [readonly]="readonly()"
    [level]="level()"
    (scriptsChange)="changes.push($event); scripts.set($event)"
  />`,
})
class Host {
  readonly scripts = signal<Partial<RequestScripts>>({ pre: '', test: '' });
  readonly readonly = signal(false);
  readonly level = signal<ScriptLevel>('request');
  readonly changes: RequestScripts[] = [];
}

// The document is measured by the layout engine; jsdom has none, so give ranges empty boxes.
beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= empty;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

function render(init: { scripts?: Partial<RequestScripts>; readonly?: boolean; level?: ScriptLevel } = {}) {
  const fixture = TestBed.createComponent(Host);
  const host = fixture.componentInstance;
  if (init.scripts) host.scripts.set(init.scripts);
  if (init.readonly !== undefined) host.readonly.set(init.readonly);
  if (init.level) host.level.set(init.level);
  fixture.detectChanges();
  const root = fixture.nativeElement as HTMLElement;
  const view = () => EditorView.findFromDOM(root.querySelector<HTMLElement>('.cm-editor')!)!;
  const tab = (name: string) => [...root.querySelectorAll<HTMLElement>('[role=tab]')].find((t) => t.textContent!.trim() === name)!;
  return {
    host,
    root,
    settle: () => fixture.detectChanges(),
    doc: () => view().state.doc.toString(),
    placeholder: () => root.querySelector('.cm-placeholder')?.textContent ?? '',
    type: (text: string) => view().dispatch({ changes: { from: view().state.doc.length, insert: text }, userEvent: 'input.type' }),
    show: (name: string) => {
      tab(name).click();
      fixture.detectChanges();
    },
    tab,
    hint: () => root.querySelector('.se-hint')!.textContent!.trim(),
    snippetLabels: () => [...root.querySelectorAll('.se-snippet')].map((b) => b.textContent!.trim()),
    clickSnippet: (label: string) => {
      [...root.querySelectorAll<HTMLElement>('.se-snippet')].find((b) => b.textContent!.trim() === label)!.click();
      fixture.detectChanges();
    },
  };
}

describe('ScriptEditorComponent', () => {
  it('shows the pre-request phase first and marks each phase that has code', () => {
    const e = render({ scripts: { pre: '  \n', test: 'pm.test("a", () => {})' } });
    expect(e.root.querySelector('[role=tablist]')!.getAttribute('aria-label')).toBe('Script phase');
    expect(e.tab('Pre-request').getAttribute('aria-selected')).toBe('true');
    expect(e.tab('Pre-request').querySelector('[aria-label="has code"]')).toBeNull();
    expect(e.tab('Post-response').querySelector('[aria-label="has code"]')).not.toBeNull();
    expect(e.doc()).toBe('  \n');
    e.show('Post-response');
    expect(e.tab('Post-response').getAttribute('aria-selected')).toBe('true');
    expect(e.doc()).toBe('pm.test("a", () => {})');
    expect(e.host.changes).toEqual([]);
  });

  const hints: { level: ScriptLevel; pre: string; test: string }[] = [
    {
      level: 'request',
      pre: 'Runs before this request is sent.',
      test: 'Runs after the response arrives. Results show in the Tests tab.',
    },
    {
      level: 'collection',
      pre: 'Runs before every request in this collection.',
      test: 'Runs after every response in this collection. Results show in the Tests tab.',
    },
  ];
  for (const c of hints) {
    it(`gives the ${c.level} level's hint and each phase's placeholder`, () => {
      const e = render({ level: c.level });
      expect([e.hint(), e.placeholder()]).toEqual([c.pre, 'Runs before the request is sent, e.g. pm.variables.set(...)']);
      e.show('Post-response');
      expect([e.hint(), e.placeholder()]).toEqual([c.test, 'Runs after the response arrives, e.g. pm.test(...)']);
    });
  }

  it('reports each edit as the whole pair, a missing script as empty', () => {
    const e = render({ scripts: { test: 'old()' } });
    e.type('a()');
    e.show('Post-response');
    e.type(';');
    expect(e.host.changes).toEqual([
      { pre: 'a()', test: 'old()' },
      { pre: 'a()', test: 'old();' },
    ]);
  });

  it('lists the snippets of the shown phase and of both, in order, with the sandbox note', () => {
    const e = render();
    expect(e.snippetLabels()).toEqual([
      'Set a timestamp variable',
      'Add a header',
      'Skip when no token',
      'Get an environment variable',
      'Set an environment variable',
      'Set a global variable',
      'Log a message',
    ]);
    expect(e.root.querySelector('.se-note')!.textContent).toBe(
      'Scripts run in your browser, in a sandbox without network access. Secret values read as ••••••; use them as {{variables}} in the request instead.',
    );
    e.show('Post-response');
    expect(e.snippetLabels()).toEqual([
      'Status code is 200',
      'Response time under 500 ms',
      'JSON value check',
      'Save a token from the response',
      'Header is present',
      'Get an environment variable',
      'Set an environment variable',
      'Set a global variable',
      'Log a message',
    ]);
  });

  it('inserts a snippet into the shown phase', () => {
    const e = render({ scripts: { pre: 'keep()', test: 'first();  \n\n \t' } });
    e.show('Post-response');
    e.clickSnippet('Log a message');
    expect(e.host.changes).toEqual([{ pre: 'keep()', test: "first();\n\nconsole.log('Value:', pm.variables.get('baseUrl'));\n" }]);
    expect(e.doc()).toBe(e.host.changes[0].test);
  });

  it('read-only shows the code without snippets and reports nothing', () => {
    const e = render({ scripts: { pre: 'a()' }, readonly: true });
    expect(e.root.querySelector('.se-snippets')).toBeNull();
    expect(e.doc()).toBe('a()');
    expect(e.host.changes).toEqual([]);
  });
});

describe('withSnippet', () => {
  const log = SCRIPT_SNIPPETS.find((s) => s.label === 'Log a message')!;
  const cases: { name: string; code: string; want: string }[] = [
    { name: 'empty code', code: '', want: `${log.code}\n` },
    { name: 'only white space', code: ' \n\t', want: `${log.code}\n` },
    { name: 'code ending in spaces and line feeds', code: 'a();  \n\n', want: `a();\n\n${log.code}\n` },
  ];
  for (const c of cases) it(c.name, () => expect(withSnippet(c.code, log)).toBe(c.want));
});
