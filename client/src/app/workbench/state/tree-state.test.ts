import { item, opened, setUp } from '../../../testing/states-under-test';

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
});
