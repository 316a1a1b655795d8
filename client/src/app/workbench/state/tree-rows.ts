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

/** One item as the tree places it. */
interface TreeNode {
  readonly item: CollectionItem;
  readonly key: string;
  /** Its name in lower case, for the filter. */
  readonly lowerName: string;
  /** The folder the tree shows it in, or null at its collection's top level. */
  parent: TreeNode | null;
  /** The items the tree shows in it, in list order. */
  readonly children: TreeNode[];
  // Its rows, folded and open, made on first use: its place is fixed for the index's life,
  // so only `expanded` tells them apart.
  folded: TreeRow | null;
  open: TreeRow | null;
  // The filtered build that last listed it.
  shownIn: number;
}

/** The items grouped for the tree, with each item's parent as the tree places it. */
export interface TreeIndex {
  /** The items in list order. */
  readonly nodes: readonly TreeNode[];
  /** Collection id → its top-level items, in list order. */
  readonly topLevel: ReadonlyMap<number, readonly TreeNode[]>;
  /** Counts the filtered builds, which mark the nodes they list with their number. */
  filtered: number;
}

const NONE: readonly TreeNode[] = [];
// Where the walk up from an item stands on it.
const UNSEEN = 0;
const ON_PATH = 1;
const UNDER_PARENT = 2;
const TOP_LEVEL = 3;

export function indexItems(items: readonly CollectionItem[]): TreeIndex {
  const count = items.length;
  const at = new Map<number, number>();
  for (let i = 0; i < count; i++) at.set(items[i].id, i);
  // Each item's proper parent by position: a folder of the same collection, or -1.
  const parentAt = new Int32Array(count).fill(-1);
  for (let i = 0; i < count; i++) {
    const item = items[i];
    const p = item.parent_id === null ? undefined : at.get(item.parent_id);
    if (p !== undefined && items[p].type === 'folder' && items[p].collection_id === item.collection_id) parentAt[i] = p;
  }
  // Whether each item stays under its own parent. Each walk up stops at an item already
  // decided, at one without a proper parent, or where it meets itself (a loop, cut there);
  // what it passed stays under its parent.
  const state = new Uint8Array(count);
  const path: number[] = [];
  for (let start = 0; start < count; start++) {
    let i = start;
    while (state[i] === UNSEEN) {
      state[i] = ON_PATH;
      path.push(i);
      if (parentAt[i] < 0) break;
      i = parentAt[i];
    }
    if (state[i] === ON_PATH) state[i] = TOP_LEVEL;
    for (const passed of path) if (state[passed] === ON_PATH) state[passed] = UNDER_PARENT;
    path.length = 0;
  }
  const nodes: TreeNode[] = new Array(count);
  for (let i = 0; i < count; i++) {
    const item = items[i];
    nodes[i] = {
      item,
      key: itemKey(item.id),
      lowerName: item.name.toLowerCase(),
      parent: null,
      children: [],
      folded: null,
      open: null,
      shownIn: 0,
    };
  }
  const topLevel = new Map<number, TreeNode[]>();
  for (let i = 0; i < count; i++) {
    const node = nodes[i];
    if (state[i] === UNDER_PARENT) {
      node.parent = nodes[parentAt[i]];
      node.parent.children.push(node);
      continue;
    }
    const group = topLevel.get(node.item.collection_id);
    if (group) group.push(node);
    else topLevel.set(node.item.collection_id, [node]);
  }
  return { nodes, topLevel, filtered: 0 };
}

function itemRow(node: TreeNode, depth: number, open: boolean): TreeRow {
  const made = open ? node.open : node.folded;
  if (made) return made;
  const { item } = node;
  const folder = item.type === 'folder';
  const row: TreeRow = {
    key: node.key,
    kind: folder ? 'folder' : 'request',
    id: item.id,
    collectionId: item.collection_id,
    parentId: node.parent === null ? null : node.parent.item.id,
    depth,
    name: item.name,
    method: folder ? null : item.method,
    expanded: open,
    empty: node.children.length === 0,
  };
  if (open) node.open = row;
  else node.folded = row;
  return row;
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
  const filtering = q !== '';
  const mark = filtering ? ++index.filtered : 0;
  const matchedCollections = new Set<number>();
  if (filtering) {
    for (const node of index.nodes) {
      if (!node.lowerName.includes(q)) continue;
      // The walk up ends: the index has no loops, and a folder already listed has the
      // folders above it listed too.
      for (let up: TreeNode | null = node; up !== null && up.shownIn !== mark; up = up.parent) up.shownIn = mark;
      matchedCollections.add(node.item.collection_id);
    }
  }
  const rows: TreeRow[] = [];
  const addChildren = (children: readonly TreeNode[], depth: number): void => {
    for (const node of children) {
      if (filtering && node.shownIn !== mark) continue;
      const open = node.item.type === 'folder' && (filtering || expanded.has(node.key));
      rows.push(itemRow(node, depth, open));
      if (open) addChildren(node.children, depth + 1);
    }
  };
  for (const c of collections) {
    if (filtering && !matchedCollections.has(c.id) && !c.name.toLowerCase().includes(q)) continue;
    const key = collectionKey(c.id);
    const open = filtering || expanded.has(key);
    const top = index.topLevel.get(c.id) ?? NONE;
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
      empty: top.length === 0,
    });
    if (open) addChildren(top, 1);
  }
  return rows;
}
