import { TestBed } from '@angular/core/testing';
import { newRequest } from '../../core/model/request';
import { detail, item, opened } from '../../../testing/states-under-test';

describe('TabsState', () => {
  afterEach(() => vi.useRealTimers());

  describe('tabs', () => {
    it('opens a request once and shows it at once; a failed load removes the tab', () => {
      const { tabs, api, texts } = opened();
      tabs.open(1);
      tabs.open(1);
      expect(api.actions().filter((a) => a === 'collection_item_data')).toHaveLength(1);
      expect([tabs.activeId(), tabs.activeTab()?.draft]).toEqual([1, null]);
      api.fail('collection_item_data', 404, { message: 'Request not found.' });
      expect([tabs.tabs(), tabs.activeId(), texts()]).toEqual([[], null, ['error: Request not found.']]);
    });

    const closing: { name: string; close: number; active: number; want: number | null }[] = [
      { name: 'the active middle tab of three: the one after it', close: 2, active: 2, want: 3 },
      { name: 'the active last tab: the one before it', close: 3, active: 3, want: 2 },
      { name: 'a tab that is not active: the active one stays', close: 1, active: 3, want: 3 },
    ];
    for (const c of closing) {
      it(`closing ${c.name}`, async () => {
        const { tabs, openItem } = opened();
        [1, 2, 3].forEach((id) => openItem(id));
        tabs.activate(c.active);
        await tabs.close(c.close);
        expect(tabs.activeId()).toBe(c.want);
      });
    }

    it('closing the only tab shows none', async () => {
      const { tabs } = opened();
      const id = tabs.newScratch();
      await tabs.close(id);
      expect([tabs.tabs(), tabs.activeId()]).toEqual([[], null]);
    });

    it('asks before closing a tab with unsaved changes, and keeps it on cancel', async () => {
      const { tabs, dialogs, openItem, edit } = opened();
      openItem(1, { name: 'Login' });
      edit(1, 'https://changed');
      dialogs.ask.mockResolvedValueOnce(false);
      await tabs.close(1);
      expect(dialogs.ask).toHaveBeenCalledWith({
        title: 'Close without saving?',
        message: '"Login" has changes that are not saved.',
        confirmText: 'Discard changes',
        danger: true,
      });
      expect(tabs.tabs().map((t) => t.id)).toEqual([1]);
      await tabs.close(1);
      expect(tabs.tabs()).toEqual([]);
    });

    it("closing drops the tab's files, run and notice, and nobody else's", async () => {
      const { tabs, files, runs, openItem } = opened();
      openItem(1);
      openItem(11);
      files.setFile(1, 'file_0', new File(['a'], 'a.txt'));
      files.setFile(1, 'binary', new File(['b'], 'b.bin'));
      files.setFile(11, 'binary', new File(['c'], 'c.bin'));
      runs.setRun(1, { sending: false, outcome: null });
      await tabs.close(1);
      expect([...files.files().keys()]).toEqual(['11:binary']);
      expect([runs.runs().has(1), files.fileName(1, 'binary'), files.fileName(11, 'binary')]).toEqual([false, null, 'c.bin']);
    });

    it('counts as unsaved work a dirty tab and a scratch tab that holds something not kept elsewhere', () => {
      const { tabs, openItem, edit } = opened();
      openItem(1, { name: 'Login' });
      const blank = tabs.newScratch();
      const typed = tabs.newScratch();
      edit(typed, 'https://api.test/typed');
      const pasted = tabs.newScratch({ ...newRequest('POST'), url: 'https://api.test/curl' }, 'api.test/curl');
      const reopened = tabs.newScratch({ ...newRequest(), url: 'https://api.test/old' }, 'api.test/old', 'history');
      const ids = () => tabs.unsavedTabs().map((t) => t.id);
      expect(ids()).toEqual([typed, pasted]);
      edit(1, 'https://changed');
      edit(reopened, 'https://api.test/new');
      expect(ids()).toEqual([1, typed, pasted, reopened]);
      expect(tabs.hasUnsavedWork(tabs.tab(blank)!)).toBe(false);
    });

    it('scratch tabs count down from -1, are never dirty and are never reused', async () => {
      const { tabs, edit } = opened();
      expect([tabs.newScratch(), tabs.newScratch()]).toEqual([-1, -2]);
      expect(tabs.activeTab()?.draft).toMatchObject({ id: -2, name: 'Untitled request', collection_id: 0, version: 0 });
      edit(-2, 'https://x');
      expect(tabs.isDirty(tabs.activeTab()!)).toBe(false);
      await tabs.close(-2);
      expect(tabs.newScratch(newRequest('POST'), 'Quick')).toBe(-3);
      expect(tabs.activeTab()?.draft).toMatchObject({ name: 'Quick', method: 'POST' });
    });

    it('a rename from the tree keeps a clean tab clean and raises the version its next save carries', () => {
      const { tabs, api, openItem, draftOf, edit } = opened();
      openItem(1, { version: 4 });
      tabs.updateDraftName(1, 'Renamed');
      expect([draftOf(1).name, draftOf(1).version, tabs.isDirty(tabs.tabs()[0])]).toEqual(['Renamed', 5, false]);
      edit(1, 'https://changed');
      tabs.save(1);
      expect(api.take('collection_item_store').body).toMatchObject({ id: 1, name: 'Renamed', version: 5, force: false });
    });

    it('a rename of a dirty tab keeps it dirty', () => {
      const { tabs, openItem, edit } = opened();
      openItem(1);
      edit(1, 'https://changed');
      tabs.updateDraftName(1, 'Renamed');
      expect(tabs.isDirty(tabs.tabs()[0])).toBe(true);
    });
  });

  describe('saving', () => {
    it('sends the draft with its version, takes the answer and tells the tree', () => {
      const { tabs, tree, api, texts, openItem, edit, draftOf } = opened();
      openItem(1, { name: '   ', version: 3 });
      edit(1, 'https://api.test/users');
      tabs.save(1);
      expect(tabs.tabs()[0].saving).toBe(true);
      const body = api.answer('collection_item_store', detail(1, { name: 'Untitled', version: 4, method: 'POST' }));
      expect(body).toEqual({
        id: 1,
        name: 'Untitled',
        request: { ...newRequest(), url: 'https://api.test/users' },
        description: '',
        version: 3,
        force: false,
      });
      expect([tabs.tabs()[0].saving, draftOf(1).version, tabs.isDirty(tabs.tabs()[0]), texts()]).toEqual([false, 4, false, ['ok: Saved.']]);
      expect(tree.items().find((i) => i.id === 1)).toMatchObject({ name: 'Untitled', method: 'POST', version: 4 });
    });

    it('ignores a second save while the first is on its way, so it never conflicts with itself', () => {
      const { tabs, api, openItem, edit } = opened();
      openItem(1);
      edit(1, 'https://changed');
      tabs.save(1);
      tabs.save(1);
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
        arrange: ({ tabs, edit }) => {
          const id = tabs.newScratch();
          edit(id, 'https://x');
          return id;
        },
      },
      {
        name: 'a tab still loading',
        arrange: ({ tabs }) => {
          tabs.open(1);
          return 1;
        },
      },
      {
        name: "a viewer's tab",
        arrange: ({ workbench, api, openItem, edit }) => {
          workbench.init(5, false);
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
        t.tabs.save(id);
        expect(t.api.actions()).not.toContain('collection_item_store');
      });
    }

    it('keeps a scratch tab as a new request in a folder: the tab, in its place, becomes that request with its run', () => {
      const { tabs, runs, api, texts, openItem, edit } = opened();
      openItem(1);
      const id = tabs.newScratch(newRequest('POST'), 'Quick');
      edit(id, 'https://api.test/quick');
      tabs.updateDraft(id, { description: 'Notes' });
      const run = { sending: false, outcome: null };
      runs.setRun(id, run);
      tabs.saveAs(id, { collectionId: 1, parentId: 2, name: '  Quick ping ' });
      const body = api.answer('collection_item_store', detail(9, { name: 'Quick ping', method: 'POST', version: 1, description: 'Notes' }));
      expect(body).toEqual({
        collection_id: 1,
        parent_id: 2,
        type: 'request',
        name: 'Quick ping',
        request: { ...newRequest('POST'), url: 'https://api.test/quick' },
        description: 'Notes',
      });
      expect(tabs.tabs().map((t) => t.id)).toEqual([1, 9]);
      expect([tabs.activeId(), tabs.isDirty(tabs.tab(9)!), runs.runs().get(9), runs.runs().has(id), texts()]).toEqual([
        9,
        false,
        run,
        false,
        ['ok: Saved "Quick ping".'],
      ]);
      expect(api.actions()).toContain('collection_list');
    });

    it("a viewer's scratch tab is told why it cannot be kept, and a refused save leaves the tab as it was", () => {
      const viewer = opened();
      viewer.workbench.init(5, false);
      const id = viewer.tabs.newScratch();
      viewer.tabs.saveAs(id, { collectionId: 1, parentId: null, name: 'Untitled request' });
      expect([viewer.api.actions().includes('collection_item_store'), viewer.texts()]).toEqual([
        false,
        ['error: You can view this workspace but not change it, so this request cannot be saved into a collection.'],
      ]);
      TestBed.resetTestingModule();
      const editor = opened();
      const other = editor.tabs.newScratch();
      editor.tabs.saveAs(other, { collectionId: 1, parentId: null, name: 'Untitled request' });
      editor.api.fail('collection_item_store', 422, { message: 'The collection does not exist.' });
      expect([editor.tabs.tabs().map((t) => [t.id, t.saving]), editor.texts()]).toEqual([
        [[other, false]],
        ['error: The collection does not exist.'],
      ]);
    });

    it('keeps edits made while the save was on its way, over the new version', () => {
      const { tabs, api, openItem, edit, draftOf } = opened();
      openItem(1);
      edit(1, 'https://first');
      tabs.save(1);
      edit(1, 'https://second');
      api.answer('collection_item_store', detail(1, { version: 2, request: { ...newRequest(), url: 'https://first' } }));
      expect([draftOf(1).request?.url, draftOf(1).version, tabs.isDirty(tabs.tabs()[0])]).toEqual(['https://second', 2, true]);
    });

    it('on a version conflict, "Overwrite with mine" saves again with force', async () => {
      const { tabs, api, dialogs, openItem, edit } = opened();
      openItem(1, { version: 3 });
      edit(1, 'https://mine');
      tabs.save(1);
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
      const { tabs, tree, api, dialogs, texts, openItem, edit, draftOf } = opened();
      openItem(1, { version: 3 });
      edit(1, 'https://mine');
      dialogs.ask.mockResolvedValueOnce(false);
      tabs.save(1);
      const theirs = detail(1, {
        name: 'Theirs',
        version: 4,
        updated_by_name: 'Grace',
        request: { ...newRequest(), url: 'https://theirs' },
      });
      api.fail('collection_item_store', 409, { code: 'version_conflict', message: 'Changed.', data: theirs });
      await vi.waitFor(() => expect(draftOf(1).version).toBe(4));
      expect([draftOf(1).request?.url, tabs.isDirty(tabs.tabs()[0])]).toEqual(['https://theirs', false]);
      expect(tree.items().find((i) => i.id === 1)).toMatchObject({ name: 'Theirs', version: 4 });
      expect(texts()).toEqual(['ok: Loaded the latest version by Grace.']);
      expect(api.actions()).not.toContain('collection_item_store');
    });

    it('any other failure only tells why', () => {
      const { tabs, api, dialogs, texts, openItem, edit } = opened();
      openItem(1);
      edit(1, 'https://changed');
      tabs.save(1);
      api.fail('collection_item_store', 409, { message: 'Locked.' });
      expect([tabs.tabs()[0].saving, texts(), dialogs.ask.mock.calls.length]).toEqual([false, ['error: Locked.'], 0]);
    });
  });

  describe('live changes', () => {
    it("a teammate's deletion of an open request is told, and the reload closes its tab", () => {
      vi.useFakeTimers();
      const { tabs, api, texts, event, openItem } = opened();
      openItem(2, { name: 'Login' });
      event({ action: 'deleted', id: 2, name: 'Login', by: { name: 'Grace' } });
      expect(texts()).toEqual(['error: Grace deleted "Login".']);
      vi.advanceTimersByTime(250);
      api.answer('collection_list', { collections: [], items: [item(1)] });
      expect(tabs.tabs()).toEqual([]);
    });

    it('a newer version of a clean tab loads at once, naming the teammate', () => {
      const { tabs, api, texts, event, openItem, draftOf } = opened();
      openItem(1, { name: 'Login', version: 2 });
      event({ id: 1, version: 3, by: { name: 'Grace' } });
      api.answer('collection_item_data', detail(1, { name: 'Login', version: 3 }));
      expect([draftOf(1).version, tabs.remote().size, texts()]).toEqual([3, 0, ['ok: Grace updated "Login". You are seeing the latest.']]);
    });

    it('a newer version of a dirty tab sets the notice; "Load theirs" replaces the draft, "Keep mine" only forgets it', () => {
      const { tabs, api, texts, event, openItem, edit, draftOf } = opened();
      openItem(1, { version: 2 });
      edit(1, 'https://mine');
      event({ id: 1, version: 3 });
      expect(tabs.remote().get(1)).toEqual({ by: 'A teammate', version: 3 });
      expect(api.actions()).not.toContain('collection_item_data');
      tabs.dismissRemote(1);
      expect([tabs.remote().size, draftOf(1).request?.url]).toEqual([0, 'https://mine']);
      event({ id: 1, version: 3 });
      tabs.loadLatest(1);
      api.answer('collection_item_data', detail(1, { version: 3 }));
      expect([tabs.remote().size, draftOf(1).request?.url, draftOf(1).version, texts()]).toEqual([0, '', 3, []]);
    });

    it('an update whose version is not newer changes nothing but the reload', () => {
      const { tabs, api, texts, event, openItem } = opened();
      openItem(1, { version: 3 });
      event({ id: 1, version: 3 });
      event({ id: 1 });
      expect([api.actions(), tabs.remote().size, texts()]).toEqual([[], 0, []]);
    });
  });
});
