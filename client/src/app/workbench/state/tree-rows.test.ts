import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';
import { buildRows, indexItems } from './tree-rows';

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
