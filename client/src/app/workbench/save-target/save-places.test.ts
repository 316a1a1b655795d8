import type { CollectionItem } from '../../core/model/collection-list';
import { folderChoices } from './save-places';

const folder = (id: number, parent_id: number | null, name: string, collection_id = 1): CollectionItem => ({
  id,
  collection_id,
  parent_id,
  type: 'folder',
  name,
  method: '',
  sort_order: 0,
  version: 1,
});

describe('folderChoices', () => {
  const items: CollectionItem[] = [
    folder(1, null, 'Users'),
    { ...folder(2, 1, 'List users'), type: 'request', method: 'GET' },
    folder(3, 1, 'Admins'),
    folder(4, null, 'Billing'),
    folder(5, null, 'Elsewhere', 2),
    folder(6, 3, 'Roles'),
  ];
  const cases: { name: string; collectionId: number; paths: string[] }[] = [
    {
      name: 'paths from the top, each folder after its parent, requests left out',
      collectionId: 1,
      paths: ['Users', 'Users / Admins', 'Users / Admins / Roles', 'Billing'],
    },
    { name: "only the collection's own folders", collectionId: 2, paths: ['Elsewhere'] },
    { name: 'a collection without folders', collectionId: 3, paths: [] },
  ];
  for (const c of cases) it(c.name, () => expect(folderChoices(items, c.collectionId).map((f) => f.path)).toEqual(c.paths));
});
