/**
 * The visible rows of the collections tree, made from the collection and item lists, the
 * expanded set and the filter. Pure and cheap enough to run on every keystroke of the
 * filter over tens of thousands of items: the lists are indexed once (`indexItems`), each
 * build (`visibleRows`) lists the visible items by position in typed arrays, and a row
 * object is made only for a row that is asked for, once per item and state for as long as
 * the index stands. `buildRows` gives them all as one array.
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

const NONE: readonly number[] = [];
// Where the walk up from an item stands on it.
const UNSEEN = 0;
const ON_PATH = 1;
const UNDER_PARENT = 2;
const TOP_LEVEL = 3;

/**
 * Item id → its position in the list (the last one, should an id come twice). For ids that
 * are 32-bit integers, as the backend's are, a table of typed arrays: indexed by the id when
 * the ids lie close together, else hashed; for any other ids, a Map.
 */
class Positions {
  // Position + 1 in the id's slot, 0 for none.
  private readonly slots: Int32Array | null = null;
  // Close ids: the slot is the id less the smallest id.
  private readonly low: number = 0;
  // Hashed ids (Fibonacci hashing: the top bits of the id times 2^32 / φ pick the first slot
  // tried): the id in each slot.
  private readonly ids: Int32Array | null = null;
  private readonly shift: number = 0;
  private readonly map: Map<number, number> | null = null;

  constructor(items: readonly CollectionItem[]) {
    const count = items.length;
    let low = 0;
    let high = -1;
    for (let i = 0; i < count; i++) {
      const id = items[i].id;
      if ((id | 0) !== id) {
        this.map = new Map();
        for (let j = 0; j < count; j++) this.map.set(items[j].id, j);
        return;
      }
      if (i === 0 || id < low) low = id;
      if (i === 0 || id > high) high = id;
    }
    if (high - low < 4 * count + 64) {
      const slots = new Int32Array(high - low + 1);
      for (let i = 0; i < count; i++) slots[items[i].id - low] = i + 1;
      this.slots = slots;
      this.low = low;
      return;
    }
    let bits = 4;
    while (1 << bits < count * 2) bits++;
    const ids = new Int32Array(1 << bits);
    const slots = new Int32Array(1 << bits);
    const mask = (1 << bits) - 1;
    const shift = 32 - bits;
    for (let i = 0; i < count; i++) {
      const id = items[i].id;
      let slot = Math.imul(id, 0x9e3779b1) >>> shift;
      while (slots[slot] !== 0 && ids[slot] !== id) slot = (slot + 1) & mask;
      ids[slot] = id;
      slots[slot] = i + 1;
    }
    this.slots = slots;
    this.ids = ids;
    this.shift = shift;
  }

  /** The position of the item of this id, or -1. */
  get(id: number): number {
    const { slots, ids } = this;
    if (slots === null) return this.map!.get(id) ?? -1;
    if ((id | 0) !== id) return -1;
    if (ids === null) {
      const slot = id - this.low;
      return slot >= 0 && slot < slots.length ? slots[slot] - 1 : -1;
    }
    const mask = slots.length - 1;
    for (let slot = Math.imul(id, 0x9e3779b1) >>> this.shift; slots[slot] !== 0; slot = (slot + 1) & mask) {
      if (ids[slot] === id) return slots[slot] - 1;
    }
    return -1;
  }
}

/**
 * The items placed for the tree, each by its position in the list: the folder the tree shows
 * it in, its children there, its depth; and what the builds keep between them (the rows made,
 * the names in lower case, the last filter's matches).
 */
export class TreeIndex {
  /** The items in list order. */
  readonly items: readonly CollectionItem[];
  private readonly count: number;
  /** Item id → its position. */
  private readonly at: Positions;
  /** 1 for a folder. */
  private readonly folder: Uint8Array;
  /** The position of the folder the tree shows the item in, or -1 at its collection's top level. */
  private readonly parentAt: Int32Array;
  /** The children of position p, in list order: childList[childStart[p]] up to childList[childStart[p + 1]]. */
  private readonly childStart: Int32Array;
  private readonly childList: Int32Array;
  /** Collection id → the positions of its top-level items, in list order. */
  private readonly topLevel: Map<number, number[]>;
  // Made on first use.
  private depths: Int32Array | null = null;
  private keys: (string | undefined)[] | null = null;
  private lower: string[] | null = null;
  private folded: (TreeRow | undefined)[] | null = null;
  private open: (TreeRow | undefined)[] | null = null;
  private stack: Int32Array | null = null;
  // The filtered builds: each marks the items it lists with its number; the last one's query
  // and matches let a query that contains it test only those.
  private marks: Int32Array | null = null;
  private filtered = 0;
  private lastQuery = '';
  private lastMatches: Int32Array | null = null;

  constructor(items: readonly CollectionItem[]) {
    const count = items.length;
    this.items = items;
    this.count = count;
    const at = new Positions(items);
    this.at = at;
    const folder = new Uint8Array(count);
    for (let i = 0; i < count; i++) if (items[i].type === 'folder') folder[i] = 1;
    this.folder = folder;
    // Each item's proper parent by position: a folder of the same collection, or -1.
    const parentAt = new Int32Array(count);
    for (let i = 0; i < count; i++) {
      const item = items[i];
      const p = item.parent_id === null ? -1 : at.get(item.parent_id);
      parentAt[i] = p >= 0 && folder[p] === 1 && items[p].collection_id === item.collection_id ? p : -1;
    }
    // Whether each item stays under its own parent, decided in list order: each walk up stops
    // at an item already decided, at one without a proper parent, or where it meets itself (a
    // loop, cut there); what it passed stays under its parent. A walk passes only items later in
    // the list, so each item is decided by its turn, and placed then: at its collection's top
    // level (in list order) or counted among its parent's children.
    const state = new Uint8Array(count);
    const path = new Int32Array(count);
    const childStart = new Int32Array(count + 1);
    const topLevel = new Map<number, number[]>();
    // Items mostly come collection by collection: the last group is at hand.
    let lastCollection: number | undefined;
    let lastGroup: number[] = [];
    for (let start = 0; start < count; start++) {
      if (state[start] === UNSEEN) {
        let i = start;
        let length = 0;
        while (state[i] === UNSEEN) {
          state[i] = ON_PATH;
          path[length++] = i;
          if (parentAt[i] < 0) break;
          i = parentAt[i];
        }
        if (state[i] === ON_PATH) state[i] = TOP_LEVEL;
        for (let k = 0; k < length; k++) if (state[path[k]] === ON_PATH) state[path[k]] = UNDER_PARENT;
      }
      if (state[start] === UNDER_PARENT) {
        childStart[parentAt[start] + 1]++;
        continue;
      }
      parentAt[start] = -1;
      const collectionId = items[start].collection_id;
      if (collectionId !== lastCollection) {
        lastCollection = collectionId;
        const group = topLevel.get(collectionId);
        if (group) lastGroup = group;
        else topLevel.set(collectionId, (lastGroup = []));
      }
      lastGroup.push(start);
    }
    for (let i = 0; i < count; i++) childStart[i + 1] += childStart[i];
    const fill = childStart.slice(0, count);
    const childList = new Int32Array(childStart[count]);
    for (let i = 0; i < count; i++) if (parentAt[i] >= 0) childList[fill[parentAt[i]]++] = i;
    this.parentAt = parentAt;
    this.childStart = childStart;
    this.childList = childList;
    this.topLevel = topLevel;
  }

  /** Whether an item of this id is in the list. */
  has(id: number): boolean {
    return this.at.get(id) >= 0;
  }

  /** Makes what the first filter needs (the names in lower case), so that it costs a keystroke no more than the next one. */
  prepareFilter(): void {
    this.lowerNames();
  }

  /** The visible rows (see `buildRows`), each made when asked for. */
  visible(collections: readonly CollectionRecord[], expanded: ReadonlySet<string>, filter: string): TreeRows {
    const q = filter.trim().toLowerCase();
    const filtering = q !== '';
    const listed = filtering ? this.markMatches(q) : null;
    const mark = this.filtered;
    const marks = this.marks;
    // Each item is listed once at most, unless its collection is listed twice.
    const once = new Set(collections.map((c) => c.id)).size === collections.length;
    const order = new Int32Array(collections.length + (once ? 1 : collections.length) * this.count);
    const stack = (this.stack ??= new Int32Array(this.count));
    const { childStart, childList, folder } = this;
    let n = 0;
    for (let ci = 0; ci < collections.length; ci++) {
      const c = collections[ci];
      if (listed !== null && !listed.has(c.id) && !c.name.toLowerCase().includes(q)) continue;
      const open = filtering || expanded.has(collectionKey(c.id));
      order[n++] = ~(ci * 2 + (open ? 1 : 0));
      if (!open) continue;
      const top = this.topLevel.get(c.id) ?? NONE;
      let sp = 0;
      for (let k = top.length - 1; k >= 0; k--) if (!filtering || marks![top[k]] === mark) stack[sp++] = top[k];
      while (sp > 0) {
        const p = stack[--sp];
        const opened = folder[p] === 1 && (filtering || expanded.has(this.keyAt(p)));
        order[n++] = p * 2 + (opened ? 1 : 0);
        if (!opened) continue;
        for (let k = childStart[p + 1] - 1; k >= childStart[p]; k--)
          if (!filtering || marks![childList[k]] === mark) stack[sp++] = childList[k];
      }
    }
    return new TreeRows(this, collections, order, n);
  }

  /** The row of the item at position p, folded or open. */
  itemRow(p: number, open: boolean): TreeRow {
    const made = open
      ? (this.open ??= new Array<TreeRow | undefined>(this.count))
      : (this.folded ??= new Array<TreeRow | undefined>(this.count));
    const kept = made[p];
    if (kept) return kept;
    const item = this.items[p];
    const isFolder = this.folder[p] === 1;
    const parent = this.parentAt[p];
    const row: TreeRow = {
      key: this.keyAt(p),
      kind: isFolder ? 'folder' : 'request',
      id: item.id,
      collectionId: item.collection_id,
      parentId: parent < 0 ? null : this.items[parent].id,
      depth: this.depthAt(p),
      name: item.name,
      method: isFolder ? null : item.method,
      expanded: open,
      empty: this.childStart[p + 1] === this.childStart[p],
    };
    made[p] = row;
    return row;
  }

  /** Whether the collection has no items at its top level. */
  isEmpty(collectionId: number): boolean {
    return (this.topLevel.get(collectionId) ?? NONE).length === 0;
  }

  /** Marks the matching items and every folder above them with a new build number; gives the ids of the collections they are in. */
  private markMatches(q: string): Set<number> {
    const lower = this.lowerNames();
    const from = this.lastMatches !== null && this.lastQuery !== '' && q.includes(this.lastQuery) ? this.lastMatches : null;
    const matches = new Int32Array(from === null ? this.count : from.length);
    let m = 0;
    if (from === null) {
      for (let p = 0; p < this.count; p++) if (lower[p].includes(q)) matches[m++] = p;
    } else {
      for (const p of from) if (lower[p].includes(q)) matches[m++] = p;
    }
    this.lastQuery = q;
    this.lastMatches = matches.subarray(0, m);
    const mark = ++this.filtered;
    const marks = (this.marks ??= new Int32Array(this.count));
    const { items, parentAt } = this;
    const listed = new Set<number>();
    let last: number | undefined;
    for (let k = 0; k < m; k++) {
      let p = matches[k];
      const collectionId = items[p].collection_id;
      if (collectionId !== last) listed.add((last = collectionId));
      // The walk up ends: the placement has no loops, and a folder already marked has the
      // folders above it marked too.
      while (p >= 0 && marks[p] !== mark) {
        marks[p] = mark;
        p = parentAt[p];
      }
    }
    return listed;
  }

  private lowerNames(): string[] {
    if (this.lower === null) {
      const lower = new Array<string>(this.count);
      for (let p = 0; p < this.count; p++) lower[p] = this.items[p].name.toLowerCase();
      this.lower = lower;
    }
    return this.lower;
  }

  private keyAt(p: number): string {
    const keys = (this.keys ??= new Array<string | undefined>(this.count));
    return (keys[p] ??= itemKey(this.items[p].id));
  }

  private depthAt(p: number): number {
    const depths = (this.depths ??= new Int32Array(this.count));
    if (depths[p] > 0) return depths[p];
    // Up to an item whose depth is known or to the top level, then down again.
    const path: number[] = [];
    let at = p;
    while (at >= 0 && depths[at] === 0) {
      path.push(at);
      at = this.parentAt[at];
    }
    let depth = at < 0 ? 0 : depths[at];
    for (let k = path.length - 1; k >= 0; k--) depths[path[k]] = ++depth;
    return depths[p];
  }
}

/**
 * The rows of one build, in order: `length` of them, each made when asked for (and then kept
 * by the index). A row is an item's position and whether it is open, or a collection's place
 * in the list, so a build costs no object per row.
 */
export class TreeRows {
  private collectionRows: (TreeRow | undefined)[] | null = null;

  constructor(
    private readonly index: TreeIndex,
    private readonly collections: readonly CollectionRecord[],
    // An item as its position × 2 + 1 when open; a collection as ~(its place × 2 + 1 when open).
    private readonly order: Int32Array,
    readonly length: number,
  ) {}

  /** The row at i, or undefined past the end. */
  at(i: number): TreeRow | undefined {
    if (i < 0 || i >= this.length) return undefined;
    const entry = this.order[i];
    if (entry >= 0) return this.index.itemRow(entry >> 1, (entry & 1) === 1);
    const place = ~entry;
    const made = (this.collectionRows ??= []);
    const kept = made[place];
    if (kept) return kept;
    const c = this.collections[place >> 1];
    const row: TreeRow = {
      key: collectionKey(c.id),
      kind: 'collection',
      id: c.id,
      collectionId: c.id,
      parentId: null,
      depth: 0,
      name: c.name,
      method: null,
      expanded: (place & 1) === 1,
      empty: this.index.isEmpty(c.id),
    };
    made[place] = row;
    return row;
  }

  /** Each row mapped, in order, as Array.prototype.map does. */
  map<T>(f: (row: TreeRow, i: number) => T): T[] {
    const out: T[] = [];
    for (let i = 0; i < this.length; i++) out.push(f(this.at(i)!, i));
    return out;
  }

  /** The rows from start up to end, as Array.prototype.slice takes them (no negative indexes). */
  slice(start = 0, end = this.length): TreeRow[] {
    const from = Math.max(0, start);
    const to = Math.min(this.length, end);
    const rows: TreeRow[] = [];
    for (let i = from; i < to; i++) rows.push(this.at(i)!);
    return rows;
  }
}

export function indexItems(items: readonly CollectionItem[]): TreeIndex {
  return new TreeIndex(items);
}

/** The rows `buildRows` gives, made only as they are asked for. */
export function visibleRows(
  collections: readonly CollectionRecord[],
  index: TreeIndex,
  expanded: ReadonlySet<string>,
  filter: string,
): TreeRows {
  return index.visible(collections, expanded, filter);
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
  return index.visible(collections, expanded, filter).slice();
}
