import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { Component, inject } from '@angular/core';
import { DeferBlockState, TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { EditorView } from '@codemirror/view';
import { Subject } from 'rxjs';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { RealtimeService } from '../../core/realtime/realtime.service';
import { APP_SETTINGS } from '../../core/settings';
import { ToastService } from '../../core/toast/toast.service';
import { ClientRequest, newRequest } from '../../core/model/request';
import type { ItemDetail } from '../collections-tree/collection-types';
import { LazyDialogs } from '../../core/dialog/lazy-dialogs';
import { BodyFiles } from '../tabs/body-files';
import { EnvironmentDialogs } from '../environments/open-environments';
import { BuilderDialogs } from './builder-dialogs';
import { TabRuns } from '../tabs/tab-runs';
import { TabsState } from '../tabs/tabs-state';
import { WORKBENCH_STATES, WorkbenchState } from '../state/workbench-state';
import { BuilderComponent } from './builder';

const API = 'http://api.test/api';

// The workbench's part: its states, and a builder for the active tab made anew per tab id.
@Component({
  imports: [BuilderComponent],
  providers: [WORKBENCH_STATES, LazyDialogs, BuilderDialogs, EnvironmentDialogs],
  template: `@for (tab of active(); track tab.id) {
    <app-builder [tab]="tab" />
  }`,
})
class Host {
  readonly workbench = inject(WorkbenchState);
  readonly tabs = inject(TabsState);
  readonly files = inject(BodyFiles);
  readonly runs = inject(TabRuns);
  readonly environmentDialogs = inject(EnvironmentDialogs);
  readonly active = () => {
    const tab = this.tabs.activeTab();
    return tab ? [tab] : [];
  };
}

beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= empty;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

function item(fields: Partial<ItemDetail> = {}): ItemDetail {
  return {
    id: 7,
    collection_id: 1,
    parent_id: null,
    type: 'request',
    name: 'Create bill',
    method: 'POST',
    sort_order: 0,
    version: 3,
    request: { ...newRequest('POST'), url: '{{baseUrl}}/bills' },
    description: '',
    examples: [],
    updated_by_name: 'Ada',
    updated_at: '2026-12-01 10:00:00',
    ...fields,
  };
}

interface Setup {
  canEdit?: boolean;
  /** The environments answer; null leaves it unanswered (not loaded). */
  envs?: { name: string; resolved: { key: string; value: string }[] } | 'none' | null;
}

function render({ canEdit = true, envs = null }: Setup = {}) {
  const changes = new Subject<ChangeEvent>();
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: APP_SETTINGS, useValue: { apiUrl: API, siteUrl: 'http://site.test', captchaScriptUrl: '', reverb: { key: '' } } },
      { provide: RealtimeService, useValue: { changes } },
    ],
  });
  const fixture = TestBed.createComponent(Host);
  const { workbench, tabs, files, runs, environmentDialogs } = fixture.componentInstance;
  const http = TestBed.inject(HttpTestingController);
  const toasts = TestBed.inject(ToastService);
  const answer = (action: string, data: unknown) => http.expectOne(`${API}/${action}`).flush(JSON.stringify({ data }));
  workbench.init(1, canEdit);
  answer('collection_list', { collections: [], items: [] });
  answer('request_usage', { today: 0, limit: null });
  if (envs) {
    const active = envs === 'none' ? null : 5;
    const environments = envs === 'none' ? [] : [{ id: 5, name: envs.name, is_global: false }];
    answer('environment_list', { environments, globals_id: null, active_environment_id: active });
    const variables = envs === 'none' ? [] : envs.resolved.map((v) => ({ ...v, secret: false, source: 'environment' }));
    answer('environment_resolved', { variables });
  }
  fixture.detectChanges();
  const root = fixture.nativeElement as HTMLElement;
  const settle = () => fixture.detectChanges();
  const openSaved = (detail = item()) => {
    tabs.open(detail.id);
    answer('collection_item_data', detail);
    settle();
  };
  const openScratch = (request: ClientRequest = newRequest()) => {
    const id = tabs.newScratch(request);
    settle();
    return id;
  };
  const labelled = <T extends HTMLElement>(label: string) => root.querySelector<T>(`[aria-label="${label}"]`);
  const button = (name: string) =>
    [...root.querySelectorAll('button')].find((b) => b.textContent!.replace(/\s+/g, ' ').trim() === name) ?? null;
  const click = (name: string) => {
    const b = button(name);
    if (!b) throw new Error(`no button "${name}"`);
    b.click();
    settle();
  };
  // The sections past Headers load when first shown: the click, then their code.
  const open = async (name: string) => {
    click(name);
    for (const block of await fixture.getDeferBlocks()) await block.render(DeferBlockState.Complete);
    settle();
  };
  const type = (label: string, text: string) => {
    const el = labelled<HTMLInputElement | HTMLTextAreaElement>(label)!;
    el.value = text;
    el.dispatchEvent(new Event('input'));
    settle();
  };
  const choose = (label: string, value: string) => {
    const el = labelled<HTMLSelectElement>(label)!;
    el.value = value;
    el.dispatchEvent(new Event('change'));
    settle();
  };
  const radio = (mode: string) => {
    const el = root.querySelector<HTMLInputElement>(`input[type="radio"][value="${mode}"]`)!;
    el.checked = true;
    el.dispatchEvent(new Event('change'));
    settle();
  };
  const text = (selector: string) => {
    const el = root.querySelector(selector);
    if (!el) return null;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const parts: string[] = [];
    while (walker.nextNode()) parts.push(walker.currentNode.textContent!.replace(/\s+/g, ' ').trim());
    return parts.filter(Boolean).join(' ');
  };
  const draft = () => tabs.activeTab()!.draft!;
  const editors = () => [...root.querySelectorAll<HTMLElement>('.cm-editor')].map((e) => EditorView.findFromDOM(e)!);
  return {
    fixture,
    workbench,
    tabs,
    files,
    runs,
    environmentDialogs,
    changes,
    http,
    toasts,
    root,
    settle,
    openSaved,
    openScratch,
    labelled,
    button,
    click,
    open,
    type,
    choose,
    radio,
    text,
    draft,
    editors,
  };
}

describe('BuilderComponent display states', () => {
  it('shows only the loading text while the item loads, and a folder without a URL line or sections', () => {
    const t = render();
    t.tabs.open(9);
    t.settle();
    expect(t.text('app-builder')).toBe('Loading request…');
    t.http
      .expectOne(`${API}/collection_item_data`)
      .flush(JSON.stringify({ data: item({ id: 9, type: 'folder', name: 'Bills', request: undefined }) }));
    t.settle();
    expect(t.text('.rb-folder')).toBe('Bills is a folder Open a request inside it to edit.');
    expect(t.labelled('Request URL')).toBeNull();
    expect(t.root.querySelector('[aria-label="Request sections"]')).toBeNull();
  });

  it('gives a viewer a read-only saved request that still sends', async () => {
    const t = render({ canEdit: false });
    t.openSaved(item({ examples: [{ id: 1, name: 'Created', status: 201, content_type: 'application/json', headers: [], body: '{}' }] }));
    expect(t.text('.rb-head')).toBe('View only Code Saved v3 by Ada');
    expect(t.button('Save Ctrl S')).toBeNull();
    expect(t.labelled<HTMLInputElement>('Request name')!.readOnly).toBe(true);
    expect(t.labelled<HTMLSelectElement>('Method')!.disabled).toBe(true);
    expect(t.labelled<HTMLInputElement>('Request URL')!.readOnly).toBe(true);
    expect(t.button('Send')).not.toBeNull();
    await t.open('Body');
    expect([...t.root.querySelectorAll<HTMLInputElement>('input[type="radio"]')].every((r) => r.disabled)).toBe(true);
    await t.open('Docs');
    expect(t.button('Source')).not.toBeNull();
    expect(t.root.querySelector('.bd-delete')).toBeNull();
    expect(t.labelled<HTMLTextAreaElement>('Request description')!.readOnly).toBe(true);
  });

  it('shows the draft as it stands, unsaved edits included, as code', async () => {
    const t = render();
    t.openSaved();
    t.type('Request name', 'Pay bill');
    const code = t.labelled<HTMLButtonElement>('Show code')!;
    expect(code.getAttribute('title')).toBe('Code snippets: cURL, JavaScript, Python, PHP');
    code.click();
    // The dialog's code loads with its first opening.
    const dialog = await vi.waitFor(() => {
      const open = document.querySelector('app-code-dialog');
      if (!open) throw new Error('the code dialog is not open yet');
      return open;
    });
    t.settle();
    expect(dialog.querySelector('h2')!.textContent!.trim()).toBe('Code · Pay bill');
    expect(dialog.querySelector('[aria-label="Generated code"]')!.textContent).toBe("curl --location --request POST '{{baseUrl}}/bills'");
    expect([...dialog.querySelectorAll('[role="tab"]')].map((b) => `${b.textContent!.trim()}:${b.getAttribute('aria-selected')}`)).toEqual([
      'cURL:true',
      'JavaScript:false',
      'Python:false',
      'PHP:false',
    ]);
  });

  it("gives the same viewer's scratch tab every control, marked as not saved, with the Save that says why it cannot", () => {
    const t = render({ canEdit: false });
    t.openScratch();
    const tag = t.root.querySelector('.rb-tag')!;
    expect(tag.textContent!.trim()).toBe('Not saved');
    expect(tag.getAttribute('title')).toBe('Quick request — not saved to a collection');
    expect(t.button('Save Ctrl S')?.getAttribute('title')).toBe('Save to a collection (Ctrl+S)');
    expect(t.labelled<HTMLInputElement>('Request name')!.readOnly).toBe(false);
    expect(t.labelled<HTMLSelectElement>('Method')!.disabled).toBe(false);
    t.type('Request name', 'Ping');
    expect(t.draft().name).toBe('Ping');
  });

  it('enables Save only with unsaved changes, with a dot, and shows "Saving…" while the save runs', () => {
    const t = render();
    t.openSaved();
    const save = () => t.root.querySelector<HTMLButtonElement>('.rb-save')!;
    expect(save().disabled).toBe(true);
    expect(save().getAttribute('title')).toBe('Save (Ctrl+S)');
    expect(t.root.querySelector('.rb-dirty')).toBeNull();
    t.type('Request name', 'Create a bill');
    expect(save().disabled).toBe(false);
    expect(t.root.querySelector('.rb-dirty')).not.toBeNull();
    t.click('Save Ctrl S');
    expect(save().textContent!.replace(/\s+/g, ' ').trim()).toBe('Saving… Ctrl S');
    expect(save().disabled).toBe(true);
    const req = t.http.expectOne(`${API}/collection_item_store`);
    expect(JSON.parse(req.request.body as string)).toMatchObject({ id: 7, name: 'Create a bill', version: 3, force: false });
  });

  it('replaces Send by Cancel while a send runs; the name stays editable', () => {
    const t = render();
    const id = t.openScratch();
    t.runs.setRun(id, { sending: true, outcome: null });
    t.settle();
    expect(t.button('Send')).toBeNull();
    const cancel = vi.spyOn(t.runs, 'cancel');
    t.click('Cancel');
    expect(cancel).toHaveBeenCalledWith(id);
    expect(t.labelled<HTMLInputElement>('Request name')!.readOnly).toBe(false);
  });

  it('shows the remote-change banner and loads theirs or keeps mine', () => {
    const t = render();
    t.openSaved();
    t.type('Request name', 'Mine');
    vi.useFakeTimers();
    t.changes.next({ workspaceId: 1, kind: 'item', action: 'updated', id: 7, version: 4, by: { name: 'Grace' } });
    t.settle();
    expect(t.text('.rb-remote')).toBe('Grace saved a newer version (v4) while you were editing. Load theirs Keep mine');
    t.click('Keep mine');
    expect(t.root.querySelector('.rb-remote')).toBeNull();
    vi.useRealTimers();
  });

  it('opens Params for every tab it is made for, and keeps the section while the same tab stays', () => {
    const t = render();
    t.openScratch();
    t.click('Headers');
    t.type('Request name', 'Renamed');
    expect(t.root.querySelector('[aria-current="page"]')!.textContent!.trim()).toBe('Headers');
    t.openScratch();
    expect(t.root.querySelector('[aria-current="page"]')!.textContent!.trim()).toBe('Params');
  });
});

describe('BuilderComponent edits', () => {
  it('keeps the URL and the params in step both ways', () => {
    const t = render();
    t.openScratch();
    t.type('Request URL', 'https://api.test/users?page=2&q');
    expect(t.draft().request!.params.map((r) => [r.key, r.value, r.enabled])).toEqual([
      ['page', '2', true],
      ['q', '', true],
    ]);
    expect(t.text('[aria-current="page"]')).toBe('Params 2');
    t.root.querySelector<HTMLInputElement>('[aria-label="Enable page"]')!.click();
    t.settle();
    expect(t.draft().request!.url).toBe('https://api.test/users?q');
  });

  it('writes the method, headers and scripts as whole fields', () => {
    const t = render();
    t.openScratch();
    t.choose('Method', 'DELETE');
    expect(t.draft().request!.method).toBe('DELETE');
    expect(t.labelled('Method')!.classList.contains('m-DELETE')).toBe(true);
    t.click('Headers');
    t.type('Key 1', 'Accept');
    expect(t.draft().request!.headers).toEqual([{ key: 'Accept', value: '', description: '', enabled: true }]);
    expect(t.text('[aria-current="page"]')).toBe('Headers 1');
  });

  it('keeps each mode’s contents when the body mode changes', async () => {
    const t = render();
    t.openScratch(newRequest('POST'));
    await t.open('Body');
    expect(t.text('.bb-none')).toBe('This request does not have a body.');
    t.radio('raw');
    t.editors()[0].dispatch({ changes: { from: 0, insert: '{"a":1}' } });
    t.settle();
    t.choose('Raw language', 'xml');
    t.radio('form-data');
    expect(t.text('.bb-note')).toBe('Chosen files are sent with this request only; they are not saved in the collection.');
    t.radio('raw');
    expect(t.draft().request!.body).toMatchObject({ mode: 'raw', raw: '{"a":1}', language: 'xml' });
    expect(t.editors()[0].state.doc.toString()).toBe('{"a":1}');
    expect(t.text('[aria-current="page"]')).toBe('Body •');
  });

  it('keeps every edit that comes before the page is drawn again, one that brings back the drawn text too', async () => {
    const t = render();
    t.openScratch(newRequest('POST'));
    await t.open('Body');
    t.radio('raw');
    const [raw] = t.editors();
    // Two keys between two drawings of the page: "<" typed, then taken back.
    raw.dispatch({ changes: { from: 0, insert: '<a>' } });
    t.settle();
    raw.dispatch({ changes: { from: 3, insert: '<' }, selection: { anchor: 4 } });
    raw.dispatch({ changes: { from: 3, to: 4 }, selection: { anchor: 3 } });
    t.settle();
    expect([t.draft().request!.body.raw, raw.state.doc.toString(), raw.state.selection.main.head]).toEqual(['<a>', '<a>', 3]);
    t.click('Scripts');
    for (const block of await t.fixture.getDeferBlocks()) await block.render(DeferBlockState.Complete);
    t.settle();
    const script = t.editors()[0];
    script.dispatch({ changes: { from: 0, insert: 'x' } });
    script.dispatch({ changes: { from: 0, to: 1 } });
    t.settle();
    expect([t.draft().request!.scripts.pre, script.state.doc.toString()]).toEqual(['', '']);
    t.click('Params');
    t.type('Request URL', 'https://a.test');
    const url = t.labelled<HTMLInputElement>('Request URL')!;
    for (const value of ['https://a.test/', 'https://a.test']) {
      url.value = value;
      url.dispatchEvent(new Event('input'));
    }
    t.settle();
    expect([t.draft().request!.url, url.value]).toEqual(['https://a.test', 'https://a.test']);
  });

  it('keeps the other GraphQL pane when one changes', async () => {
    const t = render();
    t.openScratch(newRequest('POST'));
    await t.open('Body');
    t.radio('graphql');
    const [query, variables] = t.editors();
    query.dispatch({ changes: { from: 0, insert: 'query { me }' } });
    t.settle();
    variables.dispatch({ changes: { from: 0, insert: '{"id":1}' } });
    t.settle();
    expect(t.draft().request!.body.graphql).toEqual({ query: 'query { me }', variables: '{"id":1}' });
  });

  it('beautifies JSON without changing a value and refuses what is not JSON', async () => {
    const t = render();
    t.openScratch(newRequest('POST'));
    await t.open('Body');
    t.radio('raw');
    t.click('Beautify');
    expect(t.toasts.toasts().map((x) => x.text)).toEqual(['The body is not valid JSON yet.']);
    expect(t.draft().request!.body.raw).toBe('');
    t.editors()[0].dispatch({ changes: { from: 0, insert: '{"id":12345678901234567890,"p":1.50}' } });
    t.settle();
    t.click('Beautify');
    expect(t.draft().request!.body.raw).toBe('{\n  "id": 12345678901234567890,\n  "p": 1.50\n}');
    t.choose('Raw language', 'text');
    expect(t.button('Beautify')).toBeNull();
  });

  it('holds form-data files in the tabs and moves them with their rows when one is removed', async () => {
    const t = render();
    const id = t.openScratch(newRequest('POST'));
    await t.open('Body');
    t.radio('form-data');
    const file = (name: string) => new File(['x'], name);
    for (const [n, name] of ['a.png', 'b.pdf', 'c.txt'].entries()) {
      t.choose(`Type ${n + 1}`, 'file');
      const input = t.labelled<HTMLInputElement>(`File for row ${n + 1}`)!;
      Object.defineProperty(input, 'files', { value: [file(name)], configurable: true });
      input.dispatchEvent(new Event('change'));
      t.settle();
    }
    expect([...t.files.files().keys()]).toEqual([`${id}:file_0`, `${id}:file_1`, `${id}:file_2`]);
    t.draft().request!.body.formData.forEach((row, i) => expect(row.value).toBe(['a.png', 'b.pdf', 'c.txt'][i]));
    t.labelled<HTMLButtonElement>('Remove row')!.click();
    t.settle();
    expect(t.draft().request!.body.formData.map((r) => r.value)).toEqual(['b.pdf', 'c.txt']);
    expect([...t.files.files()].map(([k, f]) => [k, f.name])).toEqual([
      [`${id}:file_0`, 'b.pdf'],
      [`${id}:file_1`, 'c.txt'],
    ]);
  });

  it('keeps the binary file with the tab, usable on a read-only tab too', async () => {
    const t = render({ canEdit: false });
    const saved = item();
    saved.request!.body.mode = 'binary';
    t.openSaved(saved);
    await t.open('Body •');
    expect(t.text('.bb-file')).toBe('Choose file No file chosen');
    const input = t.labelled<HTMLInputElement>('File to send as the body')!;
    expect(input.disabled).toBe(false);
    Object.defineProperty(input, 'files', { value: [new File(['x'], 'upload.bin')], configurable: true });
    input.dispatchEvent(new Event('change'));
    t.settle();
    expect(t.text('.bb-file')).toBe('Choose file upload.bin');
    expect(t.files.fileName(7, 'binary')).toBe('upload.bin');
  });

  it('writes the description into the draft and previews it through the sanitising renderer', async () => {
    const t = render();
    t.openSaved();
    await t.open('Docs');
    t.click('Preview');
    expect(t.text('.bd-preview')).toBe('Nothing to preview yet.');
    t.click('Write');
    t.type('Request description', '# Bills\n<img src=x onerror="steal()">');
    expect(t.draft().description).toBe('# Bills\n<img src=x onerror="steal()">');
    t.click('Preview');
    expect(t.root.querySelector('.bd-preview .vl-md')!.innerHTML).toBe('<h1>Bills</h1>\n<img src="x">');
    expect(t.text('[aria-current="page"]')).toBe('Docs •');

    // The choice outlives a visit to another section while the tab stays open.
    t.click('Params');
    await t.open('Docs •');
    expect(t.root.querySelector('.bd-preview .vl-md')!.innerHTML).toBe('<h1>Bills</h1>\n<img src="x">');
  });

  it('lists examples with status pills and deletes one at once, only on an editable saved request', async () => {
    const t = render();
    const examples = [
      { id: 1, name: 'Created', status: 201, content_type: 'application/json', headers: [], body: '{}' },
      { id: 2, name: 'Broken', status: null, content_type: '', headers: [], body: '' },
    ];
    t.openSaved(item({ examples }));
    await t.open('Docs');
    const pills = [...t.root.querySelectorAll<HTMLElement>('.bd-status')];
    expect(pills.map((p) => [p.textContent!.trim(), p.style.color])).toEqual([
      ['201', 'var(--vl-ok)'],
      ['—', 'var(--vl-er)'],
    ]);
    t.labelled<HTMLButtonElement>('Delete example Created')!.click();
    t.http.expectOne(`${API}/example_delete`).flush(JSON.stringify({ data: null }));
    t.settle();
    expect(t.draft().examples.map((e) => e.name)).toEqual(['Broken']);
  });

  it('shows no example list hint text other than the Save as example one', async () => {
    const t = render();
    t.openScratch();
    await t.open('Docs');
    expect(t.text('app-builder-docs')).toContain('Send the request, then use Save as example on the response to keep it here.');
  });
});

describe('BuilderComponent missing variables', () => {
  const withVars = (request: ClientRequest) => {
    request.url = '{{baseUrl}}/users/{{id}}';
    request.headers = [{ key: 'X-Id', value: '{{id}}', description: '', enabled: true }];
    return request;
  };

  it('shows nothing before the environments have loaded', () => {
    const t = render({ envs: null });
    t.openScratch(withVars(newRequest()));
    expect(t.root.querySelector('.rb-missing')).toBeNull();
  });

  it('lists each undefined name once with "Choose an environment" when none is active', () => {
    const t = render({ envs: 'none' });
    t.openScratch(withVars(newRequest()));
    expect(t.text('.rb-missing')).toBe('Not defined: {{baseUrl}} {{id}} Choose an environment');
    const open = vi.spyOn(t.environmentDialogs, 'openEnvironments').mockImplementation(async () => undefined);
    t.click('Choose an environment');
    expect(open).toHaveBeenCalledOnce();
  });

  it('names the active environment and leaves out what it defines', () => {
    const t = render({ envs: { name: 'Staging', resolved: [{ key: 'baseUrl', value: 'https://staging.test' }] } });
    t.openScratch(withVars(newRequest()));
    expect(t.text('.rb-missing')).toBe('Not defined in Staging: {{id}} Open environment');
  });
});
