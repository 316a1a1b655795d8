import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Subject } from 'rxjs';
import { DialogService } from '../../core/dialog/dialog.service';
import type { ConfirmOptions } from '../../core/dialog/dialog-types';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { APP_SETTINGS } from '../../core/settings';
import { defaultAuth } from '../../core/model/auth';
import type { DocsRecord } from '../docs-types';
import { WorkspaceDocsComponent, publicLink } from './workspace-docs';

const API = 'http://api.test/api';

function docs(published: DocsRecord['published']): DocsRecord {
  return {
    collection: { name: 'Shop', description: 'x', updated_at: null, auth: defaultAuth('none') },
    workspace: 'Team',
    variables: [],
    items: [],
    published,
  };
}

const collections = (...ids: number[]) => ids.map((id) => ({ id, name: `C${id}`, description: null, auth: null }));
const envList = {
  environments: [
    { id: 1, name: 'Globals', scope: 'global', variable_count: 0 },
    { id: 7, name: 'Production', scope: 'environment', variable_count: 2 },
  ],
  globals_id: 1,
  active_environment_id: null,
};

@Component({
  imports: [WorkspaceDocsComponent],
  template: `<app-workspace-docs [workspaceId]="3" [canEdit]="canEdit()" />`,
})
class Host {
  readonly canEdit = signal(true);
}

describe('WorkspaceDocsComponent', () => {
  let asked: ConfirmOptions[];
  let changes: Subject<ChangeEvent>;

  function open(canEdit = true) {
    asked = [];
    changes = new Subject<ChangeEvent>();
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        { provide: APP_SETTINGS, useValue: { apiUrl: API, docsUrl: '' } },
        { provide: RealtimeService, useValue: { changes } },
        { provide: DialogService, useValue: { ask: (o: ConfirmOptions) => (asked.push(o), Promise.resolve(true)) } },
      ],
    });
    const fixture = TestBed.createComponent(Host);
    fixture.componentInstance.canEdit.set(canEdit);
    fixture.detectChanges();
    const http = TestBed.inject(HttpTestingController);
    const root = fixture.nativeElement as HTMLElement;
    const reply = (action: string, data: unknown, message?: string) => {
      const req = http.expectOne(`${API}/${action}`);
      const body = JSON.parse(req.request.body as string) as unknown;
      req.flush(JSON.stringify({ data, message }));
      fixture.detectChanges();
      return body;
    };
    const text = () => root.textContent!.replace(/\s+/g, ' ').trim();
    const buttons = () => [...root.querySelectorAll('.wd-bar button')].map((b) => b.textContent!.trim());
    const button = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent!.trim() === label)!;
    return { fixture, http, root, reply, text, buttons, button };
  }

  beforeEach(() => localStorage.clear());

  it('an empty workspace shows the hint and no publish controls or collection choice', () => {
    const page = open();
    expect(page.text()).toContain('Loading docs…');
    page.reply('environment_list', envList);
    page.reply('collection_list', { collections: [], items: [] });
    expect(page.text()).toContain('Create a collection in APIs first. Its docs show up here.');
    expect(page.buttons()).toEqual([]);
    expect(page.root.querySelector('select')).toBeNull();
  });

  it('a stored collection that is gone falls back to the first, and the choice is stored again', () => {
    localStorage.setItem('vl_docs_3', '99');
    const page = open();
    page.reply('environment_list', envList);
    page.reply('collection_list', { collections: collections(4, 5), items: [] });
    expect(page.reply('docs_data', docs(null))).toEqual({ collection_id: 4 });
    expect(localStorage.getItem('vl_docs_3')).toBe('4');
    expect(page.text()).toContain('Private');
    expect(page.buttons()).toEqual(['Publish']);
  });

  it('publishing a private collection asks first, then sends the chosen environment', async () => {
    const page = open();
    page.reply('environment_list', envList);
    page.reply('collection_list', { collections: collections(4), items: [] });
    page.reply('docs_data', docs(null));
    const select = page.root.querySelector<HTMLSelectElement>('select[aria-label="Environment shown on the public page"]')!;
    expect([...select.options].map((o) => o.textContent!.trim())).toEqual(['Globals only', 'Production']);
    select.value = '7';
    select.dispatchEvent(new Event('change'));
    page.button('Publish').click();
    await Promise.resolve();
    expect(asked.map((a) => [a.title, a.confirmText, a.danger ?? false])).toEqual([['Publish these docs?', 'Publish', false]]);
    expect(page.reply('docs_publish', null, 'Published. Anyone with the link can read them.')).toEqual({
      collection_id: 4,
      environment_id: 7,
    });
    page.reply('docs_data', docs({ token: 'tok', views: 1, environment_id: 7 }));
    expect(page.text()).toContain('Published');
    expect(page.text()).toContain('1 view');
    expect(page.buttons()).toEqual(['Copy public link', 'Update', 'Unpublish']);
    const open_ = page.root.querySelector<HTMLAnchorElement>('a')!;
    expect([open_.textContent!.trim(), open_.getAttribute('href'), open_.target, open_.rel]).toEqual([
      'Open',
      `${location.origin}/p/tok`,
      '_blank',
      'noopener noreferrer',
    ]);

    // Updating asks nothing; unpublishing always asks, as a dangerous step.
    page.button('Update').click();
    await Promise.resolve();
    expect(asked.length).toBe(1);
    page.reply('docs_publish', null);
    page.reply('docs_data', docs({ token: 'tok', views: 0, environment_id: 7 }));
    expect(page.text()).toContain('0 views');
    page.button('Unpublish').click();
    await Promise.resolve();
    expect(asked[1]).toEqual({
      title: 'Unpublish these docs?',
      message: 'The public link stops working at once. Publishing again creates a new link.',
      confirmText: 'Unpublish',
      danger: true,
    });
    expect(page.reply('docs_unpublish', null, 'Unpublished.')).toEqual({ collection_id: 4 });
  });

  it('a viewer sees the status and the link buttons only', () => {
    const page = open(false);
    page.reply('environment_list', envList);
    page.reply('collection_list', { collections: collections(4), items: [] });
    page.reply('docs_data', docs({ token: 'tok', views: 3, environment_id: null }));
    expect(page.buttons()).toEqual(['Copy public link']);
    expect(page.root.querySelector('select[aria-label="Environment shown on the public page"]')).toBeNull();
    expect(page.text()).toContain('3 views');
  });

  it('a burst of changes reloads once; deleting the shown collection picks again', () => {
    vi.useFakeTimers();
    try {
      const page = open();
      page.reply('environment_list', envList);
      page.reply('collection_list', { collections: collections(4, 5), items: [] });
      page.reply('docs_data', docs(null));
      for (let i = 0; i < 3; i++) {
        if (i > 0) vi.advanceTimersByTime(100);
        changes.next({ kind: 'item', action: 'updated', workspaceId: 3 });
      }
      changes.next({ kind: 'member', action: 'joined', workspaceId: 3 });
      changes.next({ kind: 'item', action: 'updated', workspaceId: 8 });
      vi.advanceTimersByTime(299);
      page.http.expectNone(`${API}/docs_data`);
      vi.advanceTimersByTime(1);
      page.reply('docs_data', docs(null));
      page.http.verify();

      changes.next({ kind: 'collection', action: 'deleted', id: 4, workspaceId: 3 });
      vi.advanceTimersByTime(300);
      page.reply('environment_list', envList);
      page.reply('collection_list', { collections: collections(5), items: [] });
      expect(page.reply('docs_data', docs(null))).toEqual({ collection_id: 5 });
    } finally {
      vi.useRealTimers();
    }
  });

  it('the public link uses the docs site when one is set, else this origin', () => {
    expect(publicLink('https://docs.example.com', 'abc')).toBe('https://docs.example.com/p/abc');
    expect(publicLink('', 'abc')).toBe(`${location.origin}/p/abc`);
  });

  describe('in the desktop window', () => {
    interface Global {
      __VELMORA__?: unknown;
    }
    beforeEach(() => {
      (globalThis as Global).__VELMORA__ = {
        core: { invoke: async () => null },
        settings: { docsUrl: 'http://localhost:4200' },
      };
    });
    afterEach(() => delete (globalThis as Global).__VELMORA__);

    it("the public link is the window's docs address unless the client names a docs site", () => {
      expect(publicLink('', 'abc')).toBe('http://localhost:4200/p/abc');
      expect(publicLink('https://docs.example.com', 'abc')).toBe('https://docs.example.com/p/abc');
    });

    it('"Copy public link" and "Open" both carry the address a browser can open', async () => {
      const writes: string[] = [];
      Object.defineProperty(navigator, 'clipboard', {
        configurable: true,
        value: { writeText: async (t: string) => void writes.push(t) },
      });
      const page = open(false);
      page.reply('environment_list', envList);
      page.reply('collection_list', { collections: collections(4), items: [] });
      page.reply('docs_data', docs({ token: 'tok', views: 2, environment_id: null }));
      expect(page.root.querySelector('a')!.getAttribute('href')).toBe('http://localhost:4200/p/tok');
      page.button('Copy public link').click();
      await new Promise((r) => setTimeout(r));
      expect(writes).toEqual(['http://localhost:4200/p/tok']);
    });
  });
});
