/**
 * Where an unsaved request can go: each collection, and within it each folder written as its
 * path from the collection ("Users / Admins"), in the order the tree shows them; and the
 * name it is kept under there.
 */
import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';

/** A place to save into: a collection, and a folder in it or its top (null). */
export interface SavePlace {
  collectionId: number;
  parentId: number | null;
}

/** A place, and the name the request takes there. */
export interface SaveTarget extends SavePlace {
  name: string;
}

export interface FolderChoice {
  id: number;
  path: string;
}

/** The folders of one collection as paths, parents before their children. */
export function folderChoices(items: readonly CollectionItem[], collectionId: number): FolderChoice[] {
  const folders = items.filter((i) => i.type === 'folder' && i.collection_id === collectionId);
  const children = new Map<number | null, CollectionItem[]>();
  for (const folder of folders) children.set(folder.parent_id, [...(children.get(folder.parent_id) ?? []), folder]);
  const out: FolderChoice[] = [];
  // Depth-first from the top, so each folder follows its parent; a folder whose parent is not
  // a folder of this list is never reached, as it is not reachable in the tree either.
  const walk = (parent: number | null, path: string) => {
    for (const folder of children.get(parent) ?? []) {
      const here = path === '' ? folder.name : `${path} / ${folder.name}`;
      out.push({ id: folder.id, path: here });
      walk(folder.id, here);
    }
  };
  walk(null, '');
  return out;
}

/** The collections offered, in the tree's order. */
export function collectionChoices(collections: readonly CollectionRecord[]): { id: number; name: string }[] {
  return collections.map((c) => ({ id: c.id, name: c.name }));
}
