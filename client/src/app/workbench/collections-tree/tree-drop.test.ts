import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';
import { buildRows, indexItems } from './tree-rows';
import { dropPlace, isInside } from './tree-drop';

const collection = (id: number, name: string) => ({ id, name }) as CollectionRecord;
const entry = (id: number, type: 'folder' | 'request', parent: number | null, collectionId = 1): CollectionItem => ({
  id,
  collection_id: collectionId,
  parent_id: parent,
  type,
  name: `#${id}`,
  method: 'GET',
  sort_order: id,
  version: 1,
});

// The visible list:        index
//   c Shop (open)            0
//     f 10 (open)            1
//       r 11                 2
//       r 12                 3
//     f 20 (folded)          4
//     r 30                   5
//   c Admin (open)           6
//     r 40                   7
const items = [
  entry(10, 'folder', null),
  entry(11, 'request', 10),
  entry(12, 'request', 10),
  entry(20, 'folder', null),
  entry(21, 'request', 20),
  entry(30, 'request', null),
  entry(40, 'request', null, 2),
];
const rows = buildRows([collection(1, 'Shop'), collection(2, 'Admin')], indexItems(items), new Set(['c:1', 'i:10', 'c:2']), '');

describe('dropPlace', () => {
  it('works on the list the comment draws', () =>
    expect(rows.map((r) => r.key)).toEqual(['c:1', 'i:10', 'i:11', 'i:12', 'i:20', 'i:30', 'c:2', 'i:40']));

  const cases: { name: string; from: number; to: number; want: [number, number, number | null, number] | null }[] = [
    { name: 'right under a collection row: first at its top level', from: 5, to: 1, want: [30, 1, null, 0] },
    { name: 'right under an open folder: first inside it', from: 5, to: 2, want: [30, 1, 10, 0] },
    { name: 'right under a folded folder: after it, at its level', from: 2, to: 4, want: [11, 1, null, 2] },
    { name: 'after a request inside a folder', from: 5, to: 3, want: [30, 1, 10, 1] },
    { name: 'down within its own folder', from: 2, to: 3, want: [11, 1, 10, 1] },
    { name: 'across collections, under the other collection', from: 2, to: 6, want: [11, 2, null, 0] },
    { name: 'across collections, after a request there', from: 2, to: 7, want: [11, 2, null, 1] },
    { name: 'a folder with what is in it', from: 4, to: 7, want: [20, 2, null, 1] },
    { name: 'above the first row: nothing', from: 5, to: 0, want: null },
    { name: 'to where it was: nothing', from: 3, to: 3, want: null },
    { name: 'a collection row: nothing', from: 6, to: 2, want: null },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const place = dropPlace(rows, c.from, c.to);
      expect(place && [place.id, place.collectionId, place.parentId, place.position]).toEqual(c.want);
    });
  }

  it('marks a moved folder, which the tree checks against its own subtree', () => {
    expect(dropPlace(rows, 1, 3)).toEqual({ id: 10, collectionId: 1, parentId: 10, position: 2, folder: true });
  });
});

describe('isInside', () => {
  const nested = [entry(1, 'folder', null), entry(2, 'folder', 1), entry(3, 'folder', 2), entry(4, 'folder', null)];
  const cases: { name: string; folder: number | null; moved: number; want: boolean }[] = [
    { name: 'the folder itself', folder: 1, moved: 1, want: true },
    { name: 'a child', folder: 2, moved: 1, want: true },
    { name: 'a grandchild', folder: 3, moved: 1, want: true },
    { name: 'a parent', folder: 1, moved: 2, want: false },
    { name: 'a folder elsewhere', folder: 4, moved: 1, want: false },
    { name: 'the top level', folder: null, moved: 1, want: false },
  ];
  for (const c of cases) it(c.name, () => expect(isInside(nested, c.folder, c.moved)).toBe(c.want));

  it('ends on parents that loop', () => {
    expect(isInside([entry(5, 'folder', 6), entry(6, 'folder', 5)], 5, 9)).toBe(false);
  });
});
