import { item, opened, setUp } from '../../../testing/states-under-test';

describe('WorkbenchState', () => {
  afterEach(() => vi.useRealTimers());

  describe('opening a workspace', () => {
    it('loads the collections, environments, resolved variables and the day counter', () => {
      const { workbench, tree, environments, history, api } = setUp();
      workbench.init(5, true);
      expect(api.actions()).toEqual(['collection_list', 'environment_list', 'request_usage']);
      expect(api.calls[0].body).toEqual({ workspace_id: 5 });
      api.opened([item(1)]);
      expect([tree.loading(), environments.envsLoaded(), environments.globalsId(), history.usage()]).toEqual([
        false,
        true,
        7,
        { today: 3, limit: 100 },
      ]);
      expect(tree.rows().map((r) => r.key)).toEqual(['c:1']);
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
        const { workbench, tree } = setUp();
        if (c.text !== null) localStorage.setItem('vl_tree_5', c.text);
        workbench.init(5, false);
        expect([...tree.expanded()]).toEqual(c.want);
      });
    }

    it('stores the expanded set on every toggle, per workspace', () => {
      const { tree } = opened();
      tree.toggle('c:1');
      tree.toggle('i:2', true);
      tree.toggle('i:2', true);
      expect(JSON.parse(localStorage.getItem('vl_tree_5')!)).toEqual(['c:1', 'i:2']);
      tree.toggle('c:1');
      expect(JSON.parse(localStorage.getItem('vl_tree_5')!)).toEqual(['i:2']);
    });

    it('another workspace closes every tab; the same one with a new right keeps them', () => {
      const { tabs, files, workbench, tree, environments, api, openItem } = opened();
      openItem(1);
      tabs.newScratch();
      files.setFile(1, 'binary', new File(['x'], 'a.bin'));
      workbench.init(5, false);
      api.opened([item(1)]);
      expect(tabs.tabs().map((t) => t.id)).toEqual([1, -1]);
      workbench.init(6, true);
      expect([tabs.tabs(), tabs.activeId(), files.files().size, tree.collections(), environments.envsLoaded()]).toEqual([
        [],
        null,
        0,
        [],
        false,
      ]);
    });

    it('asks for the other lists when told to, and once, for the newest workspace, when opened again before', () => {
      const { workbench, api } = setUp();
      const later: (() => void)[] = [];
      workbench.init(5, true, (work) => later.push(work));
      workbench.init(6, true, (work) => later.push(work));
      expect(api.actions()).toEqual(['collection_list', 'collection_list']);
      for (const work of later) work();
      expect(api.calls.slice(2).map((c) => [c.action, c.body])).toEqual([
        ['environment_list', { workspace_id: 6 }],
        ['request_usage', {}],
      ]);
    });

    it('drops a collection list that arrives after the workspace changed', () => {
      const { workbench, tree, api } = setUp();
      workbench.init(5, true);
      workbench.init(6, true);
      api.answer('collection_list', { collections: [{ id: 9, name: 'Old' }], items: [] });
      expect([tree.collections(), tree.loading()]).toEqual([[], true]);
      api.answer('collection_list', { collections: [{ id: 1, name: 'New' }], items: [] });
      expect(tree.collections().map((c) => c.name)).toEqual(['New']);
    });

    it('drops an older collection list of the same workspace that arrives after a newer one', () => {
      const { tree, api } = opened();
      tree.reload();
      tree.reload();
      const [older, newer] = api.calls.filter((c) => c.action === 'collection_list');
      newer.reply.next({ data: { collections: [{ id: 1, name: 'Newer' }], items: [] } });
      older.reply.next({ data: { collections: [{ id: 1, name: 'Older' }], items: [] } });
      expect(tree.collections().map((c) => c.name)).toEqual(['Newer']);
    });

    it('drops an environment list that arrives after the workspace changed', () => {
      const { workbench, environments, api } = setUp();
      workbench.init(5, true);
      workbench.init(6, true);
      api.answer('environment_list', {
        environments: [{ id: 3, name: 'Old', scope: 'environment', variable_count: 1 }],
        globals_id: 2,
        active_environment_id: 3,
      });
      expect([environments.envs(), environments.envsLoaded(), environments.activeEnvId()]).toEqual([[], false, null]);
    });
  });
});
