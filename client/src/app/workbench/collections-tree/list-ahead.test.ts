import { TestBed } from '@angular/core/testing';
import type { ApiFailure } from '../../core/api/api-types';
import { ListAhead } from './list-ahead';
import { item, setUp } from '../../../testing/states-under-test';

const list = (name: string) => ({ collections: [{ id: 1, name, forked_from_id: null }], items: [item(1)] });

/** The workbench's states on the workspace page, which shows the workbench. */
function onPage() {
  const t = setUp([ListAhead]);
  const ahead = TestBed.inject(ListAhead);
  ahead.want(true);
  const lists = () => t.api.calls.filter((c) => c.action === 'collection_list');
  return { ...t, ahead, lists };
}

describe('ListAhead', () => {
  describe('the tree takes the ask for its first list', () => {
    for (const answered of ['before', 'after'] as const) {
      it(`answered ${answered} the workbench opens`, () => {
        const { ahead, workbench, tree, api, lists } = onPage();
        ahead.ask(5);
        expect(lists().map((c) => c.body)).toEqual([{ workspace_id: 5 }]);
        if (answered === 'before') api.answer('collection_list', list('Shop'));
        workbench.init(5, true);
        if (answered === 'after') api.answer('collection_list', list('Shop'));
        expect(lists()).toEqual([]);
        expect([tree.loading(), tree.collections().map((c) => c.name), tree.rows().map((r) => r.key)]).toEqual([false, ['Shop'], ['c:1']]);
        // Every later list is the tree's own.
        tree.reload();
        expect(lists()).toHaveLength(1);
      });
    }
  });

  it('a head that came before the workbench opens is drawn, then the whole list', () => {
    const { ahead, workbench, tree, api } = onPage();
    ahead.ask(5);
    api.head('collection_list', list('Shop'));
    workbench.init(5, true);
    expect([tree.onHead(), tree.rows().map((r) => r.key)]).toEqual([true, ['c:1']]);
    api.answer('collection_list', list('Shop'));
    expect([tree.onHead(), tree.items().map((i) => i.id)]).toEqual([false, [1]]);
  });

  it("an ask for another workspace is not taken: the tree asks for its own and the other's answer is dropped", () => {
    const { ahead, workbench, tree, api, lists } = onPage();
    ahead.ask(6);
    workbench.init(5, true);
    expect(lists().map((c) => c.body)).toEqual([{ workspace_id: 6 }, { workspace_id: 5 }]);
    api.answer('collection_list', list('Other'));
    expect([tree.loading(), tree.collections()]).toEqual([true, []]);
    api.answer('collection_list', list('Shop'));
    expect(tree.collections().map((c) => c.name)).toEqual(['Shop']);
  });

  it('the taken ask is dropped when a list asked for after it was applied first', () => {
    const { ahead, workbench, tree, lists } = onPage();
    ahead.ask(5);
    workbench.init(5, true);
    tree.reload();
    expect(lists()).toHaveLength(2);
    const [early, later] = lists();
    later.reply.next({ data: list('Newer') });
    early.reply.next({ data: list('Older') });
    expect(tree.collections().map((c) => c.name)).toEqual(['Newer']);
  });

  const failures: { name: string; failure: ApiFailure; told: string }[] = [
    {
      name: 'an ask without reply',
      failure: { status: 0, error: null },
      told: 'error: Cannot reach the server. Check your connection and try again.',
    },
    {
      name: 'a refused ask',
      failure: { status: 403, error: { message: 'You are not a member of this workspace.' } },
      told: 'error: You are not a member of this workspace.',
    },
  ];
  for (const c of failures) {
    it(`${c.name} is told by the tree, once it takes it, as its own failure would be`, () => {
      const { ahead, workbench, tree, api, texts } = onPage();
      ahead.ask(5);
      api.fail('collection_list', c.failure.status, c.failure.error);
      expect(texts()).toEqual([]);
      workbench.init(5, true);
      expect([tree.loading(), texts()]).toEqual([false, [c.told]]);
    });
  }

  it('asks once while an ask for the workspace is on its way, again once it has ended, and ends it for another workspace', () => {
    const { ahead, api, lists } = onPage();
    ahead.ask(5);
    ahead.ask(5);
    expect(lists()).toHaveLength(1);
    api.fail('collection_list', 0);
    ahead.ask(5);
    const [first] = lists();
    ahead.ask(6);
    expect(first.reply.observed).toBe(false);
    expect(lists().map((c) => c.body)).toEqual([{ workspace_id: 5 }, { workspace_id: 6 }]);
  });

  it('asks nothing while the page does not show the workbench, and ends a held ask when it stops showing it', () => {
    const { ahead, workbench, api, lists } = onPage();
    ahead.want(false);
    ahead.ask(5);
    expect(api.calls).toEqual([]);
    ahead.want(true);
    ahead.ask(5);
    const [held] = lists();
    ahead.want(false);
    expect(held.reply.observed).toBe(false);
    workbench.init(5, true);
    expect(lists().map((c) => c.body)).toEqual([{ workspace_id: 5 }, { workspace_id: 5 }]);
  });
});
