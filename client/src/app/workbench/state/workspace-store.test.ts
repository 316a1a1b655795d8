import { Dialog } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { signal } from '@angular/core';
import { Subject } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { DialogService } from '../../core/dialog/dialog.service';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { ToastService } from '../../core/toast/toast.service';
import { newRequest } from '../../core/model/request';
import type { SendResponse } from '../sending/records';
import { SenderService } from '../sending/sender.service';
import type { ItemDetail } from './collection-types';
import type { CollectionItem } from '../../core/model/collection-list';
import type { HistoryDetail } from './history-types';
import { FakeApi } from './fake-api';
import { WorkspaceStore } from './workspace-store';

const item = (id: number, name = `Item ${id}`): CollectionItem => ({
  id,
  collection_id: 1,
  parent_id: null,
  type: 'request',
  name,
  method: 'GET',
  sort_order: id,
  version: 1,
});
const detail = (id: number, fields: Partial<ItemDetail> = {}): ItemDetail => ({
  ...item(id),
  request: newRequest(),
  description: null,
  examples: [],
  updated_by_name: 'Ada',
  updated_at: '2026-03-01T10:00:00Z',
  ...fields,
});

function setUp() {
  localStorage.clear();
  const api = new FakeApi();
  const changes = new Subject<ChangeEvent>();
  const dialogs = { ask: vi.fn(async () => true), prompt: vi.fn(async (): Promise<string | null> => null) };
  TestBed.configureTestingModule({
    providers: [
      WorkspaceStore,
      { provide: ApiService, useValue: api },
      { provide: RealtimeService, useValue: { changes } },
      { provide: DialogService, useValue: dialogs },
      // The route choice would probe the local agent; nothing here sends.
      { provide: SenderService, useValue: { label: signal('Auto · Cloud'), lastNote: signal('') } },
    ],
  });
  const store = TestBed.inject(WorkspaceStore);
  const toasts = TestBed.inject(ToastService);
  const texts = () => toasts.toasts().map((t) => `${t.kind}: ${t.text}`);
  const event = (fields: Partial<ChangeEvent>) => changes.next({ kind: 'item', action: 'updated', workspaceId: 5, ...fields });
  /** Opens the saved request `id` and answers its detail. */
  const openItem = (id: number, fields: Partial<ItemDetail> = {}) => {
    store.open(id);
    api.answer('collection_item_data', detail(id, fields));
  };
  const draftOf = (id: number) => store.tabs().find((t) => t.id === id)!.draft!;
  const edit = (id: number, url: string) => store.updateDraft(id, { request: { ...draftOf(id).request!, url } });
  return { store, api, dialogs, texts, event, openItem, draftOf, edit };
}

/** A store showing workspace 5 to an editor, its first answers given. */
function opened(items = [item(1), item(2), item(3)]) {
  const t = setUp();
  t.store.init(5, true);
  t.api.opened(items);
  return t;
}

describe('WorkspaceStore', () => {
  afterEach(() => vi.useRealTimers());

  describe('opening a workspace', () => {
    it('loads the collections, environments, resolved variables and the day counter', () => {
      const { store, api } = setUp();
      store.init(5, true);
      expect(api.actions()).toEqual(['collection_list', 'environment_list', 'request_usage']);
      expect(api.calls[0].body).toEqual({ workspace_id: 5 });
      api.opened([item(1)]);
      expect([store.loading(), store.envsLoaded(), store.globalsId(), store.usage()]).toEqual([false, true, 7, { today: 3, limit: 100 }]);
      expect(store.rows().map((r) => r.key)).toEqual(['c:1']);
    });

    const stored: { name: string; text: string | null; want: string[] }[] = [
      { name: 'a JSON list of keys', text: '["c:1","i:4"]', want: ['c:1', 'i:4'] },
      { name: 'nothing stored', text: null, want: [] },
      { name: 'text that does not parse', text: 'c:1', want: [] },
      { name: 'a JSON string, which is no list of keys', text: '"c:1"', want: [] },
      { name: 'a JSON object', text: '{"c:1":true}', want: [] },
      { name: 'a list with other things in it', text: '["c:1",2,null]', want: ['c:1'] },
    ];
    for (const c of stored) {
      it(`reads the expanded rows from storage: ${c.name}`, () => {
        const { store } = setUp();
        if (c.text !== null) localStorage.setItem('vl_tree_5', c.text);
        store.init(5, false);
        expect([...store.expanded()]).toEqual(c.want);
      });
    }

    it('stores the expanded set on every toggle, per workspace', () => {
      const { store } = opened();
      store.toggle('c:1');
      store.toggle('i:2', true);
      store.toggle('i:2', true);
      expect(JSON.parse(localStorage.getItem('vl_tree_5')!)).toEqual(['c:1', 'i:2']);
      store.toggle('c:1');
      expect(JSON.parse(localStorage.getItem('vl_tree_5')!)).toEqual(['i:2']);
    });

    it('another workspace closes every tab; the same one with a new right keeps them', () => {
      const { store, api, openItem } = opened();
      openItem(1);
      store.newScratch();
      store.setFile(1, 'binary', new File(['x'], 'a.bin'));
      store.init(5, false);
      api.opened([item(1)]);
      expect(store.tabs().map((t) => t.id)).toEqual([1, -1]);
      store.init(6, true);
      expect([store.tabs(), store.activeId(), store.files().size, store.collections(), store.envsLoaded()]).toEqual([
        [],
        null,
        0,
        [],
        false,
      ]);
    });

    it('drops a collection list that arrives after the workspace changed', () => {
      const { store, api } = setUp();
      store.init(5, true);
      store.init(6, true);
      api.answer('collection_list', { collections: [{ id: 9, name: 'Old' }], items: [] });
      expect([store.collections(), store.loading()]).toEqual([[], true]);
      api.answer('collection_list', { collections: [{ id: 1, name: 'New' }], items: [] });
      expect(store.collections().map((c) => c.name)).toEqual(['New']);
    });

    it('drops an older collection list of the same workspace that arrives after a newer one', () => {
      const { store, api } = opened();
      store.reload();
      store.reload();
      const [older, newer] = api.calls.filter((c) => c.action === 'collection_list');
      newer.reply.next({ data: { collections: [{ id: 1, name: 'Newer' }], items: [] } });
      older.reply.next({ data: { collections: [{ id: 1, name: 'Older' }], items: [] } });
      expect(store.collections().map((c) => c.name)).toEqual(['Newer']);
    });

    it('drops an environment list that arrives after the workspace changed', () => {
      const { store, api } = setUp();
      store.init(5, true);
      store.init(6, true);
      api.answer('environment_list', {
        environments: [{ id: 3, name: 'Old', scope: 'environment', variable_count: 1 }],
        globals_id: 2,
        active_environment_id: 3,
      });
      expect([store.envs(), store.envsLoaded(), store.activeEnvId()]).toEqual([[], false, null]);
    });
  });

  describe('reloading', () => {
    it('closes the tabs of requests that are gone, keeps scratch tabs, and shows the first tab left', () => {
      const { store, api, openItem } = opened();
      openItem(1);
      openItem(2);
      store.newScratch();
      store.activate(2);
      store.reload();
      api.answer('collection_list', { collections: [], items: [item(1)] });
      expect(store.tabs().map((t) => t.id)).toEqual([1, -1]);
      expect(store.activeId()).toBe(1);
    });

    it('does not judge a tab opened after the list was asked for', () => {
      const { store, api, openItem } = opened();
      store.reload();
      openItem(9);
      api.answer('collection_list', { collections: [], items: [item(1)] });
      expect(store.tabs().map((t) => t.id)).toEqual([9]);
    });

    it('a failed list ends the loading state and tells why', () => {
      const { store, api, texts } = setUp();
      store.init(5, true);
      api.fail('collection_list', 0);
      expect(store.loading()).toBe(false);
      expect(texts()).toEqual(['error: Cannot reach the server. Check your connection and try again.']);
    });
  });

  describe('tabs', () => {
    it('opens a request once and shows it at once; a failed load removes the tab', () => {
      const { store, api, texts } = opened();
      store.open(1);
      store.open(1);
      expect(api.actions().filter((a) => a === 'collection_item_data')).toHaveLength(1);
      expect([store.activeId(), store.activeTab()?.draft]).toEqual([1, null]);
      api.fail('collection_item_data', 404, { message: 'Request not found.' });
      expect([store.tabs(), store.activeId(), texts()]).toEqual([[], null, ['error: Request not found.']]);
    });

    const closing: { name: string; close: number; active: number; want: number | null }[] = [
      { name: 'the active middle tab of three: the one after it', close: 2, active: 2, want: 3 },
      { name: 'the active last tab: the one before it', close: 3, active: 3, want: 2 },
      { name: 'a tab that is not active: the active one stays', close: 1, active: 3, want: 3 },
    ];
    for (const c of closing) {
      it(`closing ${c.name}`, async () => {
        const { store, openItem } = opened();
        [1, 2, 3].forEach((id) => openItem(id));
        store.activate(c.active);
        await store.close(c.close);
        expect(store.activeId()).toBe(c.want);
      });
    }

    it('closing the only tab shows none', async () => {
      const { store } = opened();
      const id = store.newScratch();
      await store.close(id);
      expect([store.tabs(), store.activeId()]).toEqual([[], null]);
    });

    it('asks before closing a tab with unsaved changes, and keeps it on cancel', async () => {
      const { store, dialogs, openItem, edit } = opened();
      openItem(1, { name: 'Login' });
      edit(1, 'https://changed');
      dialogs.ask.mockResolvedValueOnce(false);
      await store.close(1);
      expect(dialogs.ask).toHaveBeenCalledWith({
        title: 'Close without saving?',
        message: '"Login" has changes that are not saved.',
        confirmText: 'Discard changes',
        danger: true,
      });
      expect(store.tabs().map((t) => t.id)).toEqual([1]);
      await store.close(1);
      expect(store.tabs()).toEqual([]);
    });

    it("closing drops the tab's files, run and notice, and nobody else's", async () => {
      const { store, openItem } = opened();
      openItem(1);
      openItem(11);
      store.setFile(1, 'file_0', new File(['a'], 'a.txt'));
      store.setFile(1, 'binary', new File(['b'], 'b.bin'));
      store.setFile(11, 'binary', new File(['c'], 'c.bin'));
      store.setRun(1, { sending: false, outcome: null });
      await store.close(1);
      expect([...store.files().keys()]).toEqual(['11:binary']);
      expect([store.runs().has(1), store.fileName(1, 'binary'), store.fileName(11, 'binary')]).toEqual([false, null, 'c.bin']);
    });

    it('scratch tabs count down from -1, are never dirty and are never reused', async () => {
      const { store, edit } = opened();
      expect([store.newScratch(), store.newScratch()]).toEqual([-1, -2]);
      expect(store.activeTab()?.draft).toMatchObject({ id: -2, name: 'Untitled request', collection_id: 0, version: 0 });
      edit(-2, 'https://x');
      expect(store.isDirty(store.activeTab()!)).toBe(false);
      await store.close(-2);
      expect(store.newScratch(newRequest('POST'), 'Quick')).toBe(-3);
      expect(store.activeTab()?.draft).toMatchObject({ name: 'Quick', method: 'POST' });
    });

    it('a rename from the tree keeps a clean tab clean and raises the version its next save carries', () => {
      const { store, api, openItem, draftOf, edit } = opened();
      openItem(1, { version: 4 });
      store.updateDraftName(1, 'Renamed');
      expect([draftOf(1).name, draftOf(1).version, store.isDirty(store.tabs()[0])]).toEqual(['Renamed', 5, false]);
      edit(1, 'https://changed');
      store.save(1);
      expect(api.take('collection_item_store').body).toMatchObject({ id: 1, name: 'Renamed', version: 5, force: false });
    });

    it('a rename of a dirty tab keeps it dirty', () => {
      const { store, openItem, edit } = opened();
      openItem(1);
      edit(1, 'https://changed');
      store.updateDraftName(1, 'Renamed');
      expect(store.isDirty(store.tabs()[0])).toBe(true);
    });
  });

  describe('saving', () => {
    it('sends the draft with its version, takes the answer and tells the tree', () => {
      const { store, api, texts, openItem, edit, draftOf } = opened();
      openItem(1, { name: '   ', version: 3 });
      edit(1, 'https://api.test/users');
      store.save(1);
      expect(store.tabs()[0].saving).toBe(true);
      const body = api.answer('collection_item_store', detail(1, { name: 'Untitled', version: 4, method: 'POST' }));
      expect(body).toEqual({
        id: 1,
        name: 'Untitled',
        request: { ...newRequest(), url: 'https://api.test/users' },
        description: '',
        version: 3,
        force: false,
      });
      expect([store.tabs()[0].saving, draftOf(1).version, store.isDirty(store.tabs()[0]), texts()]).toEqual([
        false,
        4,
        false,
        ['ok: Saved.'],
      ]);
      expect(store.items().find((i) => i.id === 1)).toMatchObject({ name: 'Untitled', method: 'POST', version: 4 });
    });

    it('ignores a second save while the first is on its way, so it never conflicts with itself', () => {
      const { store, api, openItem, edit } = opened();
      openItem(1);
      edit(1, 'https://changed');
      store.save(1);
      store.save(1);
      expect(api.actions().filter((a) => a === 'collection_item_store')).toHaveLength(1);
    });

    const refused: { name: string; arrange: (t: ReturnType<typeof opened>) => number }[] = [
      {
        name: 'a clean tab',
        arrange: ({ openItem }) => {
          openItem(1);
          return 1;
        },
      },
      {
        name: 'a scratch tab',
        arrange: ({ store, edit }) => {
          const id = store.newScratch();
          edit(id, 'https://x');
          return id;
        },
      },
      {
        name: 'a tab still loading',
        arrange: ({ store }) => {
          store.open(1);
          return 1;
        },
      },
      {
        name: "a viewer's tab",
        arrange: ({ store, api, openItem, edit }) => {
          store.init(5, false);
          api.opened([item(1)]);
          openItem(1);
          edit(1, 'https://changed');
          return 1;
        },
      },
    ];
    for (const c of refused) {
      it(`saves nothing for ${c.name}`, () => {
        const t = opened();
        const id = c.arrange(t);
        t.store.save(id);
        expect(t.api.actions()).not.toContain('collection_item_store');
      });
    }

    it('keeps edits made while the save was on its way, over the new version', () => {
      const { store, api, openItem, edit, draftOf } = opened();
      openItem(1);
      edit(1, 'https://first');
      store.save(1);
      edit(1, 'https://second');
      api.answer('collection_item_store', detail(1, { version: 2, request: { ...newRequest(), url: 'https://first' } }));
      expect([draftOf(1).request?.url, draftOf(1).version, store.isDirty(store.tabs()[0])]).toEqual(['https://second', 2, true]);
    });

    it('on a version conflict, "Overwrite with mine" saves again with force', async () => {
      const { store, api, dialogs, openItem, edit } = opened();
      openItem(1, { version: 3 });
      edit(1, 'https://mine');
      store.save(1);
      api.fail('collection_item_store', 409, {
        code: 'version_conflict',
        message: 'Grace saved this request since you opened it.',
        data: detail(1, { version: 4, updated_by_name: 'Grace' }),
      });
      await Promise.resolve();
      expect(dialogs.ask).toHaveBeenCalledWith({
        title: 'Someone else saved this request',
        message: 'Grace saved this request since you opened it. Keep your version and overwrite theirs, or cancel to load their version.',
        confirmText: 'Overwrite with mine',
        danger: true,
      });
      expect(api.take('collection_item_store').body).toMatchObject({ version: 3, force: true, request: { url: 'https://mine' } });
    });

    it('on a version conflict, cancelling loads their version and drops the edits', async () => {
      const { store, api, dialogs, texts, openItem, edit, draftOf } = opened();
      openItem(1, { version: 3 });
      edit(1, 'https://mine');
      dialogs.ask.mockResolvedValueOnce(false);
      store.save(1);
      const theirs = detail(1, {
        name: 'Theirs',
        version: 4,
        updated_by_name: 'Grace',
        request: { ...newRequest(), url: 'https://theirs' },
      });
      api.fail('collection_item_store', 409, { code: 'version_conflict', message: 'Changed.', data: theirs });
      await vi.waitFor(() => expect(draftOf(1).version).toBe(4));
      expect([draftOf(1).request?.url, store.isDirty(store.tabs()[0])]).toEqual(['https://theirs', false]);
      expect(store.items().find((i) => i.id === 1)).toMatchObject({ name: 'Theirs', version: 4 });
      expect(texts()).toEqual(['ok: Loaded the latest version by Grace.']);
      expect(api.actions()).not.toContain('collection_item_store');
    });

    it('any other failure only tells why', () => {
      const { store, api, dialogs, texts, openItem, edit } = opened();
      openItem(1);
      edit(1, 'https://changed');
      store.save(1);
      api.fail('collection_item_store', 409, { message: 'Locked.' });
      expect([store.tabs()[0].saving, texts(), dialogs.ask.mock.calls.length]).toEqual([false, ['error: Locked.'], 0]);
    });
  });

  describe('live changes', () => {
    it('three events 100 ms apart cause one collection list, 250 ms after the third', () => {
      vi.useFakeTimers();
      const { api, event } = opened();
      for (let i = 0; i < 3; i++) {
        event({ kind: 'collection', id: 1 });
        vi.advanceTimersByTime(100);
      }
      vi.advanceTimersByTime(149);
      expect(api.actions()).not.toContain('collection_list');
      vi.advanceTimersByTime(1);
      expect(api.actions()).toEqual(['collection_list']);
      vi.advanceTimersByTime(1000);
      expect(api.actions()).toEqual(['collection_list']);
    });

    it('an environment event loads the environments at once; events of other workspaces and kinds change nothing', () => {
      vi.useFakeTimers();
      const { api, event } = opened();
      event({ kind: 'environment' });
      expect(api.actions()).toEqual(['environment_list']);
      event({ kind: 'item', workspaceId: 6 });
      event({ kind: 'member', action: 'role' });
      vi.advanceTimersByTime(1000);
      expect(api.actions()).toEqual(['environment_list']);
    });

    it("a teammate's deletion of an open request is told, and the reload closes its tab", () => {
      vi.useFakeTimers();
      const { store, api, texts, event, openItem } = opened();
      openItem(2, { name: 'Login' });
      event({ action: 'deleted', id: 2, name: 'Login', by: { name: 'Grace' } });
      expect(texts()).toEqual(['error: Grace deleted "Login".']);
      vi.advanceTimersByTime(250);
      api.answer('collection_list', { collections: [], items: [item(1)] });
      expect(store.tabs()).toEqual([]);
    });

    it('a newer version of a clean tab loads at once, naming the teammate', () => {
      const { store, api, texts, event, openItem, draftOf } = opened();
      openItem(1, { name: 'Login', version: 2 });
      event({ id: 1, version: 3, by: { name: 'Grace' } });
      api.answer('collection_item_data', detail(1, { name: 'Login', version: 3 }));
      expect([draftOf(1).version, store.remote().size, texts()]).toEqual([3, 0, ['ok: Grace updated "Login". You are seeing the latest.']]);
    });

    it('a newer version of a dirty tab sets the notice; "Load theirs" replaces the draft, "Keep mine" only forgets it', () => {
      const { store, api, texts, event, openItem, edit, draftOf } = opened();
      openItem(1, { version: 2 });
      edit(1, 'https://mine');
      event({ id: 1, version: 3 });
      expect(store.remote().get(1)).toEqual({ by: 'A teammate', version: 3 });
      expect(api.actions()).not.toContain('collection_item_data');
      store.dismissRemote(1);
      expect([store.remote().size, draftOf(1).request?.url]).toEqual([0, 'https://mine']);
      event({ id: 1, version: 3 });
      store.loadLatest(1);
      api.answer('collection_item_data', detail(1, { version: 3 }));
      expect([store.remote().size, draftOf(1).request?.url, draftOf(1).version, texts()]).toEqual([0, '', 3, []]);
    });

    it('an update whose version is not newer changes nothing but the reload', () => {
      const { store, api, texts, event, openItem } = opened();
      openItem(1, { version: 3 });
      event({ id: 1, version: 3 });
      event({ id: 1 });
      expect([api.actions(), store.remote().size, texts()]).toEqual([[], 0, []]);
    });
  });

  describe('environments', () => {
    const envList = {
      environments: [
        { id: 7, name: 'Globals', scope: 'global', variable_count: 1 },
        { id: 8, name: 'Dev', scope: 'environment', variable_count: 2 },
        { id: 9, name: 'Live', scope: 'environment', variable_count: 2 },
      ],
      globals_id: 7,
      active_environment_id: 8,
    };
    const dev = [{ key: 'baseUrl', value: 'https://dev', secret: false, source: 'environment' }];
    const live = [{ key: 'baseUrl', value: 'https://live', secret: false, source: 'environment' }];

    it('takes the list, the active choice and the resolved variables of the active environment', () => {
      const { store, api } = setUp();
      store.init(5, true);
      api.answer('collection_list', { collections: [], items: [] });
      api.answer('environment_list', envList);
      expect(api.take('environment_resolved').body).toEqual({ workspace_id: 5, environment_id: 8 });
      expect([store.activeEnv()?.name, store.globalsId(), store.envsLoaded()]).toEqual(['Dev', 7, true]);
    });

    it('drops a resolved list that arrives after another environment was chosen', () => {
      const { store, api } = opened();
      store.selectEnvironment(8);
      store.selectEnvironment(9);
      const [forDev, forLive] = api.calls.filter((c) => c.action === 'environment_resolved');
      expect([forDev.body['environment_id'], forLive.body['environment_id']]).toEqual([8, 9]);
      forLive.reply.next({ data: { variables: live } });
      forDev.reply.next({ data: { variables: dev } });
      expect(store.varMap().get('baseUrl')?.value).toBe('https://live');
      forDev.reply.error({ status: 0, error: null });
      expect(store.resolved()).toEqual(live);
    });

    it('a refused choice puts the previous environment back and tells why', () => {
      const { store, api, texts } = opened();
      store.selectEnvironment(9);
      expect(store.activeEnvId()).toBe(9);
      expect(api.take('environment_select').body).toBeDefined();
      store.selectEnvironment(8);
      api.fail('environment_select', 403, { message: 'No access.' });
      expect([store.activeEnvId(), texts()]).toEqual([9, ['error: No access.']]);
      expect(api.calls.filter((c) => c.action === 'environment_resolved').pop()?.body).toEqual({ workspace_id: 5, environment_id: 9 });
    });

    it('a failed resolve leaves only the dynamic variables, without a word', () => {
      const { store, api, texts } = opened();
      store.refreshResolved();
      api.answer('environment_resolved', { variables: dev });
      store.refreshResolved();
      api.fail('environment_resolved', 500);
      expect([store.resolved(), store.varMap().has('baseUrl'), store.varMap().has('$guid'), texts()]).toEqual([[], false, true, []]);
    });
  });

  describe('history', () => {
    const entry = {
      id: 40,
      method: 'GET',
      url: 'https://api.test/a',
      item_name: null,
      status: 200,
      duration_ms: 12,
      created_at: '2026-03-01 10:00:00',
    };
    const stored = (fields: Partial<HistoryDetail>): HistoryDetail => ({
      id: 40,
      method: 'GET',
      url: 'https://api.test/users?page=2',
      item_name: null,
      request: { ...newRequest(), url: 'https://api.test/users?page=2' },
      response_meta: {
        status: 200,
        status_text: 'OK',
        headers: [{ key: 'a', value: 'b' }],
        content_type: 'application/json',
        is_text: true,
        size: 2,
        time_ms: 9,
      },
      response_body: '{}',
      error: null,
      ...fields,
    });

    it('loads the first page the first time the sidebar shows it, and after a workspace change only when shown', () => {
      const { store, api } = opened();
      store.showSidebar('history');
      expect(api.answer('history_list', { index: [entry] })).toEqual({ workspace_id: 5, page: 1, per_page: 50 });
      store.showSidebar('collections');
      store.showSidebar('history');
      expect(api.actions()).toEqual([]);
      store.init(6, true);
      expect(api.actions()).toContain('history_list');
      expect(store.historyLoaded()).toBe(false);
    });

    it('reopens an entry as a new scratch tab named by its address, with the stored response as a finished run', () => {
      const { store, api } = opened();
      store.openHistory(entry);
      api.answer('history_data', stored({}));
      store.openHistory(entry);
      api.answer('history_data', stored({}));
      expect(store.tabs().map((t) => [t.id, t.draft?.name])).toEqual([
        [-1, 'api.test/users?page=2'],
        [-2, 'api.test/users?page=2'],
      ]);
      const run = store.activeRun()!;
      expect([run.sending, run.fromHistory, run.outcome?.error, run.outcome?.history_id, run.outcome?.usage]).toEqual([
        false,
        true,
        null,
        40,
        { today: 3, limit: 100 },
      ]);
      expect(run.outcome?.response).toMatchObject({
        status: 200,
        body: '{}',
        body_base64: null,
        cookies: [],
        redirects: [],
        timings: { dns_ms: 0 },
      });
      expect(run.outcome?.sent).toEqual({ method: 'GET', url: 'https://api.test/users?page=2', headers: [], body: null });
    });

    it('clears after asking, and the list is empty at once', async () => {
      const { store, api, dialogs } = opened();
      store.showSidebar('history');
      api.answer('history_list', { index: [entry] });
      await store.clearHistory();
      expect(dialogs.ask).toHaveBeenCalledWith({
        title: 'Clear your history?',
        message: 'Every request you sent in this workspace is removed from your history. Teammates are not affected.',
        confirmText: 'Clear history',
        danger: true,
      });
      api.answer('history_clear', null);
      expect(store.history()).toEqual([]);
    });
  });

  describe('examples', () => {
    const response = (status: number, status_text: string) =>
      ({ status, status_text, content_type: 'application/json', headers: [], body: '{"a":1}' }) as unknown as SendResponse;
    const names: { status: number; text: string; want: string }[] = [
      { status: 201, text: 'Created', want: 'Success' },
      { status: 404, text: 'Not Found', want: '404 Not Found' },
      { status: 500, text: '', want: '500' },
    ];
    for (const c of names) {
      it(`offers the name "${c.want}" for a ${c.status}`, async () => {
        const { store, dialogs, openItem } = opened();
        openItem(1);
        await store.saveExample(1, response(c.status, c.text));
        expect(dialogs.prompt).toHaveBeenCalledWith({
          title: 'Save as example',
          label: 'Example name',
          value: c.want,
          confirmText: 'Save example',
        });
      });
    }

    it('keeps a saved example in the draft without making the tab dirty, and deletes one at once', async () => {
      const { store, api, dialogs, texts, openItem, draftOf } = opened();
      openItem(1);
      dialogs.prompt.mockResolvedValueOnce('Happy');
      await store.saveExample(1, response(200, 'OK'));
      const body = api.answer('example_store', {
        id: 70,
        name: 'Happy',
        status: 200,
        content_type: 'application/json',
        headers: [],
        body: '{"a":1}',
      });
      expect(body).toEqual({ item_id: 1, name: 'Happy', status: 200, content_type: 'application/json', headers: [], body: '{"a":1}' });
      expect([draftOf(1).examples.map((e) => e.id), store.isDirty(store.tabs()[0]), texts()]).toEqual([
        [70],
        false,
        ['ok: Example "Happy" saved. It shows in the request\'s Docs.'],
      ]);
      store.deleteExample(1, 70);
      expect(api.answer('example_delete', null)).toEqual({ id: 70 });
      expect(draftOf(1).examples).toEqual([]);
    });
  });

  describe('dialogs', () => {
    it('opens a dialog once its code has loaded, and none when the workbench ended meanwhile', async () => {
      const { store } = opened();
      const dialog = TestBed.inject(Dialog);
      await store.openPull(1, 'Shop');
      expect(dialog.openDialogs.map((d) => d.componentInstance?.constructor.name)).toEqual(['_PullDialogComponent']);
      dialog.closeAll();
      const late = store.openPull(1, 'Shop');
      TestBed.resetTestingModule();
      await expect(late).resolves.toBeUndefined();
      expect(dialog.openDialogs).toEqual([]);
    });
  });
});
