/**
 * The visible rows of the collections tree, made from the collection and item lists, the
 * expanded set and the filter. Pure and cheap enough to run on every keystroke of the
 * filter over thousands of items: the lists are indexed once (`indexItems`) and the rows are
 * built from the index (`buildRows`).
 *
 * Items are grouped by collection and parent. An item whose parent is missing, is not a
 * folder of the same collection, or whose chain of parents loops back on itself stands at its
 * collection's top level (the loop is cut where it closes), so no list the backend gives can
 * hide an item or make the walk up or down the tree run forever.
 */
import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';

export type TreeRowKind = 'collection' | 'folder' | 'request';

export interface TreeRow {
  /** "c:<collection id>" or "i:<item id>". */
  key: string;
  kind: TreeRowKind;
  id: number;
  collectionId: number;
  /** The folder it sits in; null at the collection's top level and for collections. */
  parentId: number | null;
  /** 0 for collections, 1 for their top-level items, one more per folder level. */
  depth: number;
  name: string;
  /** Null for collections and folders. */
  method: string | null;
  /** For a collection or folder: its children follow it in the list. */
  expanded: boolean;
  /** Nothing inside it at all, whatever the filter. */
  empty: boolean;
}

export const collectionKey = (id: number): string => `c:${id}`;
export const itemKey = (id: number): string => `i:${id}`;

/** The items grouped for the tree, with each item's parent as the tree places it. */
export interface TreeIndex {
  /** Collection id → its top-level items, in list order. */
  readonly topLevel: ReadonlyMap<number, readonly CollectionItem[]>;
  /** Folder id → the items the tree shows in it, in list order. */
  readonly children: ReadonlyMap<number, readonly CollectionItem[]>;
  /** Item id → the folder the tree shows it in, or null for the top level. */
  readonly parentOf: ReadonlyMap<number, number | null>;
  readonly byId: ReadonlyMap<number, CollectionItem>;
  /** Item id → its name in lower case, for the filter. */
  readonly lowerNames: ReadonlyMap<number, string>;
}

const NONE: readonly CollectionItem[] = [];

export function indexItems(items: readonly CollectionItem[]): TreeIndex {
  const byId = new Map<number, CollectionItem>();
  for (const item of items) byId.set(item.id, item);
  const properParent = (item: CollectionItem): CollectionItem | undefined => {
    const parent = item.parent_id === null ? undefined : byId.get(item.parent_id);
    return parent && parent.type === 'folder' && parent.collection_id === item.collection_id ? parent : undefined;
  };
  // Item id → whether it stays under its own parent. Each walk up stops at an item already
  // decided, at one without a proper parent, or where it meets itself (a loop, cut there).
  const underParent = new Map<number, boolean>();
  for (const start of items) {
    const path: CollectionItem[] = [];
    const onPath = new Set<number>();
    let at: CollectionItem | undefined = start;
    while (at !== undefined && !underParent.has(at.id)) {
      if (onPath.has(at.id)) {
        underParent.set(at.id, false);
        break;
      }
      onPath.add(at.id);
      path.push(at);
      const parent = properParent(at);
      if (!parent) {
        underParent.set(at.id, false);
        break;
      }
      at = parent;
    }
    for (const item of path) if (!underParent.has(item.id)) underParent.set(item.id, true);
  }
  const parentOf = new Map<number, number | null>();
  const topLevel = new Map<number, CollectionItem[]>();
  const children = new Map<number, CollectionItem[]>();
  const lowerNames = new Map<number, string>();
  for (const item of items) {
    const parent = underParent.get(item.id) ? item.parent_id : null;
    parentOf.set(item.id, parent);
    lowerNames.set(item.id, item.name.toLowerCase());
    const groups = parent === null ? topLevel : children;
    const key = parent === null ? item.collection_id : parent;
    const group = groups.get(key);
    if (group) group.push(item);
    else groups.set(key, [item]);
  }
  return { topLevel, children, parentOf, byId, lowerNames };
}

/** The children the tree shows under `parentId` (null: the collection's top level). */
export function childrenOf(index: TreeIndex, collectionId: number, parentId: number | null): readonly CollectionItem[] {
  return (parentId === null ? index.topLevel.get(collectionId) : index.children.get(parentId)) ?? NONE;
}

/**
 * The visible rows. Without a filter: the collections in list order, each followed, when
 * expanded, by its items depth first. With one (trimmed, case-insensitive): a collection is
 * listed when its name or one of its items matches, only matching items and the folders above
 * them are listed, and every listed collection and folder is open; the expanded set is
 * neither used nor changed.
 */
export function buildRows(
  collections: readonly CollectionRecord[],
  index: TreeIndex,
  expanded: ReadonlySet<string>,
  filter: string,
): TreeRow[] {
  const q = filter.trim().toLowerCase();
  let shown: Set<number> | null = null;
  const matchedCollections = new Set<number>();
  if (q !== '') {
    shown = new Set<number>();
    for (const [id, name] of index.lowerNames) {
      if (!name.includes(q)) continue;
      // The walk up ends: the index has no loops, and a folder already shown has its own
      // folders shown too.
      let at: number | null = id;
      while (at !== null && !shown.has(at)) {
        shown.add(at);
        at = index.parentOf.get(at) ?? null;
      }
      matchedCollections.add(index.byId.get(id)!.collection_id);
    }
  }
  const rows: TreeRow[] = [];
  const addChildren = (collectionId: number, parentId: number | null, depth: number): void => {
    for (const item of childrenOf(index, collectionId, parentId)) {
      if (shown && !shown.has(item.id)) continue;
      const key = itemKey(item.id);
      const folder = item.type === 'folder';
      const open = folder && (shown !== null || expanded.has(key));
      rows.push({
        key,
        kind: folder ? 'folder' : 'request',
        id: item.id,
        collectionId,
        parentId,
        depth,
        name: item.name,
        method: folder ? null : item.method,
        expanded: open,
        empty: !index.children.has(item.id),
      });
      if (open) addChildren(collectionId, item.id, depth + 1);
    }
  };
  for (const c of collections) {
    if (shown && !matchedCollections.has(c.id) && !c.name.toLowerCase().includes(q)) continue;
    const key = collectionKey(c.id);
    const open = shown !== null || expanded.has(key);
    rows.push({
      key,
      kind: 'collection',
      id: c.id,
      collectionId: c.id,
      parentId: null,
      depth: 0,
      name: c.name,
      method: null,
      expanded: open,
      empty: !index.topLevel.has(c.id),
    });
    if (open) addChildren(c.id, null, 1);
  }
  return rows;
}
