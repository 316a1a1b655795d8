import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';
import { TreeIndex, buildRows, indexItems, previewIndex, visibleRows } from './tree-rows';

const collection = (id: number, name: string): CollectionRecord => ({
  id,
  name,
  description: null,
  auth: null,
  scripts: null,
  version: 1,
  forked_from_id: null,
  updated_by_name: null,
});

let order = 0;
const folder = (id: number, name: string, parent: number | null = null, collectionId = 1): CollectionItem => ({
  id,
  collection_id: collectionId,
  parent_id: parent,
  type: 'folder',
  name,
  method: '',
  sort_order: order++,
  version: 1,
});
const request = (id: number, name: string, parent: number | null = null, collectionId = 1, method = 'GET'): CollectionItem => ({
  ...folder(id, name, parent, collectionId),
  type: 'request',
  method,
});

/** Each row as indentation, a kind letter and the name; "+" marks an open container, "0" an empty one. */
const draw = (collections: CollectionRecord[], items: CollectionItem[], expanded: string[] = [], filter = '') =>
  buildRows(collections, indexItems(items), new Set(expanded), filter).map(
    (r) => `${'  '.repeat(r.depth)}${r.kind[0]} ${r.name}${r.expanded ? ' +' : ''}${r.empty ? ' 0' : ''}`,
  );

describe('tree rows', () => {
  const collections = [collection(1, 'Admin'), collection(2, 'Shop')];
  const items = [
    folder(10, 'Users'),
    request(11, 'List', 10),
    request(12, 'Create', 10, 1, 'POST'),
    request(13, 'Get user'),
    folder(14, 'Empty'),
    request(20, 'Cart', null, 2),
  ];

  const cases: { name: string; expanded?: string[]; filter?: string; want: string[] }[] = [
    { name: 'everything folded', want: ['c Admin', 'c Shop'] },
    {
      name: 'a collection open, its folder folded',
      expanded: ['c:1'],
      want: ['c Admin +', '  f Users', '  r Get user 0', '  f Empty 0', 'c Shop'],
    },
    {
      name: 'a folder open inside an open collection, in list order',
      expanded: ['c:1', 'i:10'],
      want: ['c Admin +', '  f Users +', '    r List 0', '    r Create 0', '  r Get user 0', '  f Empty 0', 'c Shop'],
    },
    {
      name: 'an open folder under a folded collection shows nothing',
      expanded: ['i:10'],
      want: ['c Admin', 'c Shop'],
    },
    {
      name: 'the filter "user" opens what holds a match and hides the folder\'s other children',
      filter: 'user',
      want: ['c Admin +', '  f Users +', '  r Get user 0'],
    },
    { name: 'the filter is trimmed and ignores case', filter: '  CART ', want: ['c Shop +', '  r Cart 0'] },
    { name: 'a collection matching by its own name is open and shows no children', filter: 'shop', want: ['c Shop +'] },
    { name: 'a match deep inside opens every folder above it', filter: 'create', want: ['c Admin +', '  f Users +', '    r Create 0'] },
    { name: 'nothing matches', filter: 'zzz', want: [] },
    {
      name: 'the stored set is not used while filtering',
      expanded: ['c:2'],
      filter: 'list',
      want: ['c Admin +', '  f Users +', '    r List 0'],
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(draw(collections, items, c.expanded, c.filter)).toEqual(c.want));
  }

  it('gives the same rows from one index kept over many filters as from a fresh index each time', () => {
    const index = indexItems(items);
    const text = (rows: ReturnType<typeof buildRows>) => rows.map((r) => `${r.depth} ${r.name}${r.expanded ? ' +' : ''}`);
    for (const c of [...cases, ...cases]) {
      const kept = buildRows(collections, index, new Set(c.expanded ?? []), c.filter ?? '');
      const fresh = buildRows(collections, indexItems(items), new Set(c.expanded ?? []), c.filter ?? '');
      expect(text(kept), c.name).toEqual(text(fresh));
    }
  });

  it('gives rows their keys, parents, depths and methods', () => {
    const rows = buildRows(collections, indexItems(items), new Set(['c:1', 'i:10']), '');
    expect(rows.slice(0, 3)).toEqual([
      {
        key: 'c:1',
        kind: 'collection',
        id: 1,
        collectionId: 1,
        parentId: null,
        depth: 0,
        name: 'Admin',
        method: null,
        expanded: true,
        empty: false,
      },
      {
        key: 'i:10',
        kind: 'folder',
        id: 10,
        collectionId: 1,
        parentId: null,
        depth: 1,
        name: 'Users',
        method: null,
        expanded: true,
        empty: false,
      },
      {
        key: 'i:11',
        kind: 'request',
        id: 11,
        collectionId: 1,
        parentId: 10,
        depth: 2,
        name: 'List',
        method: 'GET',
        expanded: false,
        empty: true,
      },
    ]);
  });

  describe('lists that do not form a tree', () => {
    const broken: { name: string; items: CollectionItem[]; want: string[] }[] = [
      {
        name: 'two folders that hold each other: the loop is cut where the walk closes it',
        items: [folder(1, 'A', 2), folder(2, 'B', 1), request(3, 'Inside', 2)],
        want: ['c Admin +', '  f A +', '    f B +', '      r Inside 0'],
      },
      { name: 'a folder inside itself', items: [folder(1, 'Self', 1), request(2, 'R', 1)], want: ['c Admin +', '  f Self +', '    r R 0'] },
      { name: 'a parent that is not in the list', items: [request(1, 'Orphan', 99)], want: ['c Admin +', '  r Orphan 0'] },
      {
        name: 'a parent that is a request',
        items: [request(1, 'R'), request(2, 'Under a request', 1)],
        want: ['c Admin +', '  r R 0', '  r Under a request 0'],
      },
      {
        name: 'a parent in another collection',
        items: [folder(1, 'Elsewhere', null, 2), request(2, 'Stray', 1, 1)],
        want: ['c Admin +', '  r Stray 0'],
      },
    ];
    for (const c of broken) {
      it(c.name, () => {
        const expanded = ['c:1', ...c.items.map((i) => `i:${i.id}`)];
        expect(draw([collection(1, 'Admin')], c.items, expanded)).toEqual(c.want);
        // The filter's walk up through the folders ends too.
        expect(draw([collection(1, 'Admin')], c.items, [], c.items[c.items.length - 1].name).length).toBeGreaterThan(0);
      });
    }
  });
});

describe('tree rows made when asked for', () => {
  const collections = [collection(1, 'Admin'), collection(2, 'Shop')];
  const items = [
    folder(10, 'Users'),
    request(11, 'List', 10),
    folder(15, 'Inner', 10),
    request(16, 'Deep', 15),
    request(12, 'Create', 10, 1, 'POST'),
    request(13, 'Get user'),
    request(20, 'Cart', null, 2),
  ];
  const expanded = new Set(['c:1', 'c:2', 'i:10', 'i:15']);

  it('gives the rows of buildRows by place, in slices and one by one, and the same object each time', () => {
    const index = indexItems(items);
    for (const filter of ['', 'e', 'deep', 'zzz']) {
      const all = buildRows(collections, index, expanded, filter);
      const rows = visibleRows(collections, index, expanded, filter);
      expect(rows.length).toBe(all.length);
      expect(rows.slice(2, 5)).toEqual(all.slice(2, 5));
      expect(rows.map((r) => r.key)).toEqual(all.map((r) => r.key));
      expect(rows.at(rows.length)).toBeUndefined();
      for (let i = 0; i < rows.length; i++) expect(rows.at(i)).toEqual(all[i]);
      if (all.length > 1) expect(visibleRows(collections, index, expanded, filter).at(1)).toBe(rows.at(1));
    }
  });

  it('places the same tree whatever the ids: far apart, not integers, or given twice', () => {
    const text = (list: CollectionItem[]) =>
      buildRows(collections, indexItems(list), new Set(['c:1', 'c:2', ...list.map((i) => `i:${i.id}`)]), '').map(
        (r) => `${r.depth} ${r.name}${r.expanded ? ' +' : ''}${r.empty ? ' 0' : ''}`,
      );
    const renamed = (id: (old: number) => number) =>
      items.map((i) => ({ ...i, id: id(i.id), parent_id: i.parent_id === null ? null : id(i.parent_id) }));
    const want = text(items);
    expect(text(renamed((id) => id * 1_000_003))).toEqual(want);
    expect(text(renamed((id) => id + 0.5))).toEqual(want);
    expect(text(renamed((id) => id + 2 ** 40))).toEqual(want);
    // Of two items with one id, the last is the folder its children find.
    const twice = [...items, folder(10, 'Users again')];
    expect(text(twice)).toEqual([
      '0 Admin +',
      '1 Users + 0',
      '1 Get user 0',
      '1 Users again +',
      '2 List 0',
      '2 Inner +',
      '3 Deep 0',
      '2 Create 0',
      '0 Shop +',
      '1 Cart 0',
    ]);
  });

  it('draws a chain of 20,000 nested folders without running out of stack, and filters it', () => {
    const chain = Array.from({ length: 20_000 }, (_, i) => folder(i + 1, `F${i}`, i === 0 ? null : i));
    const open = new Set(['c:1', ...chain.map((i) => `i:${i.id}`)]);
    const index = indexItems(chain);
    const rows = visibleRows([collection(1, 'Admin')], index, open, '');
    expect(rows.length).toBe(20_001);
    expect(rows.at(20_000)).toMatchObject({ name: 'F19999', depth: 20_000, empty: true });
    expect(visibleRows([collection(1, 'Admin')], index, new Set(), 'f19999').length).toBe(20_001);
  });

  it('filters a query that extends the last one with the same matches as a fresh index does, collections matched by name too', () => {
    const list = [request(1, 'Shop admin'), request(2, 'Shop cart', null, 2), folder(3, 'Shop floor'), request(4, 'Shop admin 2', 3)];
    const index = indexItems(list);
    for (const q of ['s', 'sh', 'shop', 'shop ', 'shop a', 'shop ad', '', 'shop', 'shop', 'admin', 'admin 2']) {
      const text = (rows: ReturnType<typeof buildRows>) => rows.map((r) => `${r.depth} ${r.name}`);
      expect(text(buildRows(collections, index, expanded, q)), q).toEqual(text(buildRows(collections, indexItems(list), expanded, q)));
    }
  });

  it('filters a query that extends the last one as a fresh index does', () => {
    const index = indexItems(items);
    for (const q of ['e', 'ea', 'de', 'dee', 'deep', 'e', 'c', 'ca', 'cart', '']) {
      expect(buildRows(collections, index, expanded, q), q).toEqual(buildRows(collections, indexItems(items), expanded, q));
    }
  });
});

describe('tree rows of an index built in slices, and of a preview', () => {
  const collections = [collection(1, 'Admin'), collection(2, 'Shop')];
  const text = (rows: ReturnType<typeof buildRows>) =>
    rows.map((r) => `${r.key} ${r.parentId} ${r.depth}${r.expanded ? ' +' : ''}${r.empty ? ' 0' : ''}`);
  const openAll = (list: CollectionItem[]) => new Set(['c:1', 'c:2', ...list.map((i) => `i:${i.id}`)]);
  // A list of several thousand items in two collections, as the backend orders them (by
  // parent), so many items come before their folder; some parents missing, in the other
  // collection or requests, and with `loops` some folders inside each other.
  const tangled = (ids: (n: number) => number, loops = true): CollectionItem[] => {
    let seed = 7;
    const next = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return seed % n;
    };
    const list: CollectionItem[] = [];
    for (let n = 1; n <= 6000; n++) {
      const up = loops ? 1 + next(6000) : n + 1 + next(6001 - n);
      const parent = next(5) === 0 || up > 6000 ? null : next(10) === 0 ? 90_000 + n : up;
      const make = next(4) === 0 ? folder : request;
      list.push(make(ids(n), `Item ${n}`, parent === null ? null : ids(parent), 1 + next(2)));
    }
    return list.sort((a, b) => (a.parent_id ?? -1) - (b.parent_id ?? -1));
  };

  it('gives the rows of an index built at once, a slice per call, whatever the ids', () => {
    for (const ids of [(n: number) => n, (n: number) => n * 1_000_003, (n: number) => n + 0.5]) {
      const list = tangled(ids);
      const sliced = new TreeIndex(list);
      let calls = 1;
      while (!sliced.build(-Infinity)) calls++;
      expect(sliced.built).toBe(true);
      // Four passes over the list, a slice of it per call.
      expect(calls).toBeGreaterThanOrEqual(4 * Math.ceil(list.length / 2048));
      const whole = indexItems(list);
      for (const filter of ['', 'item 1', 'item 59']) {
        const rows = (index: TreeIndex) => text(buildRows(collections, index, openAll(list), filter));
        expect(rows(sliced), filter).toEqual(rows(whole));
      }
      expect(list.every((i) => sliced.has(i.id))).toBe(true);
      expect(sliced.has(ids(90_001))).toBe(false);
    }
  });

  it('a preview leaves out what stands under an item further down, and shows the rest as the whole list does', () => {
    const list = [
      request(1, 'Top'),
      request(2, 'In A', 5),
      request(3, 'Orphan', 99),
      folder(4, 'B', 5),
      folder(5, 'A'),
      request(6, 'In B', 4),
      request(7, 'Last in A', 5),
    ];
    const lines = (index: TreeIndex) =>
      buildRows([collection(1, 'Admin')], index, openAll(list), '').map((r) => `${'  '.repeat(r.depth)}${r.name}`);
    expect(lines(previewIndex(list, 3))).toEqual(['Admin', '  Top']);
    expect(lines(previewIndex(list, 5))).toEqual(['Admin', '  Top', '  A', '    In A', '    B']);
    expect(lines(previewIndex(list, 7))).toEqual(['Admin', '  Top', '  A', '    In A', '    B', '      In B', '    Last in A']);
    // Only the whole list shows that the orphan's parent is nowhere: at the top level.
    expect(lines(indexItems(list))).toEqual(['Admin', '  Top', '  Orphan', '  A', '    In A', '    B', '      In B', '    Last in A']);
  });

  it('every row of a preview of a long list is a row of the whole list, at the same depth under the same parent', () => {
    const list = tangled((n) => n, false);
    const placed = (index: TreeIndex) => buildRows(collections, index, openAll(list), '').map((r) => `${r.key} ${r.parentId} ${r.depth}`);
    const whole = new Set(placed(indexItems(list)));
    for (const count of [0, 1, 500, 2048, 4000]) {
      const preview = placed(previewIndex(list, count));
      expect(preview.length, `first ${count}`).toBeGreaterThan(count === 0 ? 1 : 2);
      expect(
        preview.filter((line) => !whole.has(line)),
        `first ${count}`,
      ).toEqual([]);
    }
  });
});
