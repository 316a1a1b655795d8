import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { defaultAuth } from '../../core/model/auth';
import { newRequest } from '../../core/model/request';
import type { ClientRequest } from '../../core/model/request';
import type { DocsItem, DocsRecord } from '../docs-types';
import { DocsViewComponent, sampleRequest, storedLang } from './docs-view';

function request(over: Partial<ClientRequest> = {}): ClientRequest {
  return { ...newRequest('GET'), url: 'https://api.example.com/users', auth: defaultAuth('none'), ...over };
}

function record(items: DocsItem[], over: Partial<DocsRecord> = {}): DocsRecord {
  return {
    collection: {
      name: 'Shop',
      description: '',
      updated_at: '5 Mar 2026, 10:42',
      auth: { ...defaultAuth('bearer'), bearer: { token: 'tok' } },
    },
    workspace: 'Team',
    variables: [{ key: 'baseUrl', value: 'https://shop.example.com' }],
    items,
    ...over,
  };
}

const ITEMS: DocsItem[] = [
  { id: 1, parent_id: null, type: 'folder', name: 'Users', description: 'All about **users**' },
  {
    id: 2,
    parent_id: 1,
    type: 'request',
    name: 'Remove user',
    description: null,
    request: request({
      method: 'DELETE',
      auth: defaultAuth('inherit'),
      headers: [
        { key: 'Accept', value: 'application/json', description: 'what comes back', enabled: true },
        { key: 'X-Off', value: 'no', description: '', enabled: false },
        { key: '', value: 'nameless', description: '', enabled: true },
      ],
      body: {
        ...newRequest().body,
        mode: 'form-data',
        formData: [
          { key: 'avatar', value: 'me.png', description: '', enabled: true, type: 'file' },
          { key: 'name', value: 'Ada', description: '', enabled: true, type: 'text' },
        ],
      },
    }),
    examples: [
      { id: 10, name: 'Gone', status: 204, content_type: null, headers: [], body: '' },
      { id: 11, name: 'Missing', status: 404, content_type: 'application/json', headers: [], body: '{"error":"no such user"}' },
    ],
  },
  {
    id: 3,
    parent_id: null,
    type: 'request',
    name: 'Raw',
    description: null,
    request: request({ method: 'POST', body: { ...newRequest().body, mode: 'raw', language: 'json', raw: '{not json' } }),
  },
];

@Component({
  imports: [DocsViewComponent],
  template: `<app-docs-view [docs]="docs()" [isPublic]="isPublic()" />`,
})
class Host {
  readonly docs = signal<DocsRecord>(record(ITEMS));
  readonly isPublic = signal(false);
}

function open() {
  const fixture = TestBed.createComponent(Host);
  fixture.detectChanges();
  const root = fixture.nativeElement as HTMLElement;
  const view = fixture.debugElement.children[0].componentInstance as DocsViewComponent;
  const text = (selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent!.replace(/\s+/g, ' ').trim());
  return { fixture, root, view, text };
}

describe('DocsViewComponent', () => {
  beforeEach(() => localStorage.clear());

  it('lists the contents in reading order with counts and short method names', () => {
    const page = open();
    expect(page.text('.dv-nav-entry')).toEqual(['Users', 'DELRemove user', 'POSTRaw']);
    expect(page.text('.dv-nav-method')).toEqual(['DEL', 'POST']);
    expect(page.text('.dv-nav-count')).toEqual(['2 requests']);
    expect(page.text('.dv-method-pill')).toEqual(['DELETE', 'POST']);
    expect(page.root.querySelector('#f-1')).not.toBeNull();
    expect(page.root.querySelector('#r-2')!.getAttribute('aria-label')).toBe('Remove user');
    page.fixture.componentInstance.docs.set(record([ITEMS[2]]));
    page.fixture.detectChanges();
    expect(page.text('.dv-nav-count')).toEqual(['1 request']);
    page.fixture.componentInstance.docs.set(record([]));
    page.fixture.detectChanges();
    expect(page.text('.dv-nav-count')).toEqual(['0 requests']);
    expect(page.text('.dv-column > .dv-muted')).toEqual(['This collection has no requests yet.']);
  });

  it('shows active rows only, "(file)" for file rows, and a raw body that is not JSON as sent', () => {
    const page = open();
    const section = page.root.querySelector('#r-2')!;
    const cells = [...section.querySelectorAll('.dv-left table')].map((t) =>
      [...t.querySelectorAll('tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent!.trim())),
    );
    expect(cells).toEqual([
      [['Accept', 'application/json', 'what comes back']],
      [
        ['avatar', '(file)', ''],
        ['name', 'Ada', ''],
      ],
    ]);
    expect(section.querySelector('.dv-auth')!.textContent).toBe('Authorization · Inherits the collection auth');
    expect(page.text('#r-2 .dv-small-title')).toEqual(['Headers', 'Body · form-data']);
    expect(page.text('#r-3 .dv-small-title')).toEqual(['Body · JSON']);
    expect(page.root.querySelector('#r-3 .dv-left .dv-pre')!.textContent).toBe('{not json');
  });

  it('the workspace view has the hint and no footer; the public one the footer and no hint', () => {
    const page = open();
    expect(page.text('.dv-hint')).toEqual(['No description yet. Add one in the collection ⋯ menu → Settings.']);
    expect(page.text('.dv-footer')).toEqual([]);
    expect(page.text('.dv-crumbs span')).toEqual(['Team', '/', 'Collection', 'Updated 5 Mar 2026, 10:42']);
    expect(page.text('.dv-card .dv-mono')).toEqual(['Bearer token: tok']);
    page.fixture.componentInstance.isPublic.set(true);
    page.fixture.detectChanges();
    expect(page.text('.dv-hint')).toEqual([]);
    expect(page.text('.dv-footer')).toEqual(['Published with Velmora · by tandrel']);
  });

  it('renders descriptions through the sanitiser', () => {
    const page = open();
    page.fixture.componentInstance.docs.set(
      record(ITEMS, {
        collection: { ...record(ITEMS).collection, description: 'Hi<script>alert(1)</script><img src="x" onerror="alert(2)">' },
      }),
    );
    page.fixture.detectChanges();
    const md = page.root.querySelector('.dv-head .vl-md')!;
    expect(md.innerHTML).toBe('<p>Hi<img src="x"></p>\n');
    expect(page.root.querySelector('#f-1 .vl-md strong')!.textContent).toBe('users');
  });

  it('clamps the chosen example and keeps choices across a reload', () => {
    const page = open();
    const item = ITEMS[1];
    expect(page.view.example(item)!.name).toBe('Gone');
    page.view.pickExample(2, 5);
    expect(page.view.example(item)!.name).toBe('Missing');
    expect(page.view.example(ITEMS[2])).toBeNull();
    page.fixture.detectChanges();
    expect(page.text('#r-2 .dv-example-line span')).toEqual(['404', 'application/json']);
    expect(page.root.querySelector('#r-2 .dv-status')!.className).toBe('dv-status docs-amber');
    expect(page.root.querySelector('#r-2 .dv-examples .dv-pre')!.textContent).toBe('{\n  "error": "no such user"\n}');
    expect(page.root.querySelector('#r-3 .dv-examples')).toBeNull();
    page.fixture.componentInstance.docs.set(record([...ITEMS]));
    page.fixture.detectChanges();
    expect(page.view.example(item)!.name).toBe('Missing');
  });

  it('code samples use the chosen target, remembered, and the collection auth for inheriting requests', () => {
    localStorage.setItem('vl_snippet_lang', 'ruby');
    expect(storedLang()).toBe('curl');
    localStorage.setItem('vl_snippet_lang', 'python');
    expect(storedLang()).toBe('python');
    const page = open();
    expect(page.view.lang()).toBe('python');
    page.view.setLang('curl');
    expect(localStorage.getItem('vl_snippet_lang')).toBe('curl');
    page.fixture.detectChanges();
    const sample = page.root.querySelector('#r-2 .dv-sample')!.textContent!;
    expect(sample).toContain("curl --location --request DELETE 'https://api.example.com/users'");
    expect(sample).toContain("--header 'Authorization: Bearer tok'");
    expect(sampleRequest(request({ auth: undefined as never }), null).auth.type).toBe('none');
  });
});
