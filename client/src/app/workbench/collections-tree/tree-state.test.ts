import type { CollectionItem } from '../../core/model/collection-list';
import { detail, item, opened, setUp } from '../../../testing/states-under-test';
import { buildRows, indexItems } from './tree-rows';

describe('TreeState', () => {
  afterEach(() => vi.useRealTimers());

  describe('reloading', () => {
    it('closes the tabs of requests that are gone, keeps scratch tabs, and shows the first tab left', () => {
      const { tabs, tree, api, openItem } = opened();
      openItem(1);
      openItem(2);
      tabs.newScratch();
      tabs.activate(2);
      tree.reload();
      api.answer('collection_list', { collections: [], items: [item(1)] });
      expect(tabs.tabs().map((t) => t.id)).toEqual([1, -1]);
      expect(tabs.activeId()).toBe(1);
    });

    it('does not judge a tab opened after the list was asked for', () => {
      const { tree, tabs, api, openItem } = opened();
      tree.reload();
      openItem(9);
      api.answer('collection_list', { collections: [], items: [item(1)] });
      expect(tabs.tabs().map((t) => t.id)).toEqual([9]);
    });

    it('a failed list ends the loading state and tells why', () => {
      const { workbench, tree, api, texts } = setUp();
      workbench.init(5, true);
      api.fail('collection_list', 0);
      expect(tree.loading()).toBe(false);
      expect(texts()).toEqual(['error: Cannot reach the server. Check your connection and try again.']);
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
  });

  describe('a list too long to index at once', () => {
    // 200 folders, then 19,800 requests spread over them, as the backend orders a list (by
    // parent): each folder's requests run to the end of the list.
    const long = (without: number[] = []): CollectionItem[] => {
      const folders = Array.from({ length: 200 }, (_, k) => ({ ...item(k + 1, `Folder ${k + 1}`), type: 'folder' as const }));
      const requests = Array.from({ length: 19_800 }, (_, k) => ({ ...item(1000 + k, `Req ${1000 + k}`), parent_id: 1 + (k % 200) }));
      return [...folders, ...requests].filter((i) => !without.includes(i.id));
    };
    const keys = (tree: { rows: () => { slice: () => { key: string }[] } }) =>
      tree
        .rows()
        .slice()
        .map((r) => r.key);
    const fresh = (tree: ReturnType<typeof setUp>['tree'], items: CollectionItem[]) =>
      buildRows(tree.collections(), indexItems(items), tree.expanded(), tree.filter()).map((r) => r.key);

    it('is drawn from its first items meanwhile, and whole once indexed, with a filter typed and a folder opened before', () => {
      vi.useFakeTimers();
      const { workbench, tree, api } = setUp();
      workbench.init(5, true);
      const list = long();
      api.opened(list);
      expect(tree.loading()).toBe(false);
      expect(tree.indexing()).toBe(true);
      tree.toggle('c:1', true);
      tree.toggle('i:7', true);
      // Folder 7 holds the requests among the first items indexed, not yet the last one.
      expect(keys(tree)).toContain('i:1006');
      expect(keys(tree)).not.toContain('i:20606');
      tree.setFilter('req 20606');
      expect(keys(tree)).toEqual([]);
      vi.runAllTimers();
      expect(tree.indexing()).toBe(false);
      expect(keys(tree)).toEqual(['c:1', 'i:7', 'i:20606']);
      tree.setFilter('');
      expect(keys(tree)).toEqual(fresh(tree, list));
      expect(keys(tree)).toContain('i:20606');
    });

    it('closes the tabs of requests that are gone only once indexed, by the whole list, the tree standing on the list before meanwhile', () => {
      vi.useFakeTimers();
      const { tree, tabs, api, openItem } = opened([item(1), item(30_000)]);
      openItem(20_799);
      openItem(30_000);
      tree.toggle('c:1', true);
      tree.reload();
      api.answer('collection_list', { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items: long() });
      expect(tree.indexing()).toBe(false);
      expect(keys(tree)).toEqual(['c:1', 'i:1', 'i:30000']);
      expect(tabs.tabs().map((t) => t.id)).toEqual([20_799, 30_000]);
      vi.runAllTimers();
      expect(tabs.tabs().map((t) => t.id)).toEqual([20_799]);
      expect(keys(tree)).toHaveLength(201);
    });

    it('a list asked for after a change while the one before is indexed takes its place, and is the one announced', () => {
      vi.useFakeTimers();
      const { workbench, tree, tabs, api, openItem } = setUp();
      workbench.init(5, true);
      const announced: number[] = [];
      tree.listed.subscribe((l) => announced.push(l.asked));
      api.opened(long());
      openItem(20_799);
      openItem(1500);
      tree.reload();
      const next = long([1500]);
      api.answer('collection_list', { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items: next });
      // A save followed meanwhile: the list it changes is the one announced.
      tree.takeItem(detail(20_799, { name: 'Renamed' }));
      expect(tree.indexing()).toBe(true);
      vi.runAllTimers();
      expect(announced).toEqual([2]);
      expect(tabs.tabs().map((t) => t.id)).toEqual([20_799]);
      tree.setFilter('renamed');
      expect(keys(tree)).toEqual(['c:1', 'i:200', 'i:20799']);
      tree.setFilter('');
      tree.toggle('c:1', true);
      tree.toggle('i:101', true);
      expect(keys(tree)).toEqual(fresh(tree, tree.items()));
      expect(keys(tree)).not.toContain('i:1500');
    });
  });

  describe('the head of a list still on its way', () => {
    const shop = { id: 1, name: 'Shop', forked_from_id: null };
    const keys = (tree: ReturnType<typeof setUp>['tree']) =>
      tree
        .rows()
        .slice()
        .map((r) => r.key);
    // The workbench opened, its tree's first list asked for and not yet answered.
    const asking = () => {
      const t = setUp();
      t.workbench.init(5, true);
      t.tree.toggle('c:1', true);
      return t;
    };

    it('draws the first items, busy and without actions, until the whole list is in and announced', () => {
      const { tree, api } = asking();
      const announced: number[] = [];
      tree.listed.subscribe((l) => announced.push(l.asked));
      api.head('collection_list', { collections: [shop], items: [item(1)] });
      expect(tree.loading()).toBe(false);
      expect([tree.indexing(), tree.onHead()]).toEqual([true, true]);
      expect(keys(tree)).toEqual(['c:1', 'i:1']);
      expect(tree.items()).toEqual([]);
      expect(announced).toEqual([]);
      api.answer('collection_list', { collections: [shop], items: [item(1), item(2)] });
      expect([tree.indexing(), tree.onHead()]).toEqual([false, false]);
      expect(keys(tree)).toEqual(['c:1', 'i:1', 'i:2']);
      expect(announced).toEqual([1]);
    });

    it('leaves the rows of the list before to a reload, and takes no head without items', () => {
      const { tree, api } = asking();
      api.head('collection_list', { collections: [shop], items: [] });
      expect(tree.loading()).toBe(true);
      api.answer('collection_list', { collections: [shop], items: [item(1)] });
      tree.reload();
      api.head('collection_list', { collections: [shop], items: [item(7)] });
      expect(keys(tree)).toEqual(['c:1', 'i:1']);
      expect(tree.onHead()).toBe(false);
    });

    it('leaves nothing of the head drawn when the list fails, and tells why', () => {
      const { tree, api, texts } = asking();
      api.head('collection_list', { collections: [shop], items: [item(1)] });
      api.fail('collection_list', 0);
      expect(keys(tree)).toEqual([]);
      expect([tree.loading(), tree.indexing(), tree.onHead()]).toEqual([false, false, false]);
      expect(texts()).toEqual(['error: Cannot reach the server. Check your connection and try again.']);
    });

    it('keeps the head drawn when a save is followed before the list is in', () => {
      const { tree, api } = asking();
      api.head('collection_list', { collections: [shop], items: [item(1)] });
      tree.takeItem(detail(1, { name: 'Renamed' }));
      expect(keys(tree)).toEqual(['c:1', 'i:1']);
      expect(tree.onHead()).toBe(true);
    });
  });
});
