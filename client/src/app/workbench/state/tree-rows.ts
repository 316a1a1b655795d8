/**
 * The visible rows of the collections tree, made from the collection and item lists, the
 * expanded set and the filter. Pure and cheap enough to run on every keystroke of the
 * filter over tens of thousands of items: the lists are indexed once (`indexItems`, or a
 * slice at a time with `TreeIndex.build`), each build (`visibleRows`) lists the visible items
 * by position in typed arrays, and a row object is made only for a row that is asked for, once
 * per item and state for as long as the index stands. `buildRows` gives them all as one array.
 * `previewIndex` indexes the first items of a long list alone, for a first screen drawn while
 * the whole list is indexed.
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

/**
 * Item id → its position in the list (the last one, should an id come twice). For ids that
 * are 32-bit integers, as the backend's are, a table of typed arrays: indexed by the id less
 * the smallest one when the ids lie close together (made by the index itself), else hashed;
 * for any other ids, a Map.
 */
class Positions {
  private constructor(
    // Position + 1 in the id's slot, 0 for none.
    private readonly slots: Int32Array | null,
    // Close ids: the slot is the id less the smallest id.
    private readonly low: number,
    // Hashed ids (Fibonacci hashing: the top bits of the id times 2^32 / φ pick the first slot
    // tried): the id in each slot.
    private readonly ids: Int32Array | null,
    private readonly shift: number,
    private readonly map: Map<number, number> | null,
  ) {}

  static close(slots: Int32Array, low: number): Positions {
    return new Positions(slots, low, null, 0, null);
  }

  static hashed(ids: Int32Array, slots: Int32Array, shift: number): Positions {
    return new Positions(slots, 0, ids, shift, null);
  }

  static mapped(map: Map<number, number>): Positions {
    return new Positions(null, 0, null, 0, map);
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

// What an index's build does in turn, each over the whole list in list order.
const SCAN = 0;
const IDS = 1;
const PARENTS = 2;
const PLACE = 3;
const BUILT = 4;
// Items a build goes through between looks at the clock.
const CHUNK = 2048;
// In `parentAt` of a preview: the parent is not among the items indexed.
const WAITS = -2;

/** Whether the ids seen so far are all 32-bit integers, and the smallest and largest. */
interface IdRange {
  ints: boolean;
  low: number;
  high: number;
}

/** What the placement keeps between the slices of a build. */
interface Placing {
  state: Uint8Array;
  path: Int32Array;
  lastChild: Int32Array;
  lastTop: Map<number, number>;
  // Items mostly come collection by collection: the last one's top level is at hand.
  collection: number | undefined;
  last: number;
}

/**
 * The items placed for the tree, each by its position in the list: the folder the tree shows
 * it in, its first child and next sibling there (in list order), its depth; and what the
 * builds keep between them (the rows made, the names in lower case, the last filter's
 * matches). Made in four passes over typed arrays, each a slice of the list at a time
 * (`build`), so that a long list is indexed between frames; usable once built.
 */
export class TreeIndex {
  /** The items in list order. */
  readonly items: readonly CollectionItem[];
  private readonly count: number;
  /** Item id → its position. */
  private at: Positions = Positions.mapped(new Map());
  /** 1 for a folder. */
  private readonly folder: Uint8Array;
  /** The position of the folder the tree shows the item in, or -1 at its collection's top level (`WAITS` in a preview, left out). */
  private readonly parentAt: Int32Array;
  /** The first item the tree shows in a folder, and the next one in the same folder or top level, or -1. */
  private readonly firstChild: Int32Array;
  private readonly nextSibling: Int32Array;
  /** Collection id → the position of its first top-level item. */
  private readonly firstTop = new Map<number, number>();
  // The build: the pass under way and the items it has done; what the passes hand on.
  private stage = SCAN;
  private done = 0;
  private readonly ids: IdRange = { ints: true, low: 0, high: -1 };
  private closeSlots: Int32Array | null = null;
  private hashIds: Int32Array | null = null;
  private hashSlots: Int32Array | null = null;
  private hashShift = 0;
  private idMap: Map<number, number> | null = null;
  private placing: Placing | null = null;
  // Made on first use.
  private depths: Int32Array | null = null;
  // By position; Maps, which cost as much as the rows and keys made so far, not the whole list.
  private readonly keys = new Map<number, string>();
  private lower: string[] | null = null;
  private every: Int32Array | null = null;
  private readonly folded = new Map<number, TreeRow>();
  private readonly open = new Map<number, TreeRow>();
  // The filtered builds: each marks the items it lists with its number; the last one's query
  // and matches let a query that contains it test only those.
  private marks: Int32Array | null = null;
  private filtered = 0;
  private lastQuery = '';
  private lastMatches: Int32Array | null = null;
  // The last filtered build, with its collections and which of them matched by name: a query
  // that extends the last one and keeps every match (the first keystrokes of a word, often)
  // gives the same rows.
  private lastFiltered: TreeRows | null = null;
  private lastCollections: readonly CollectionRecord[] | null = null;
  private lastNamed = '';

  /**
   * An index of the items, not built yet. In a preview (`waiting`), an item whose parent is
   * not among the items is left out with everything under it, as its place is not known yet.
   */
  constructor(
    items: readonly CollectionItem[],
    private readonly waiting = false,
  ) {
    const count = items.length;
    this.items = items;
    this.count = count;
    this.folder = new Uint8Array(count);
    this.parentAt = new Int32Array(count);
    this.firstChild = new Int32Array(count).fill(-1);
    this.nextSibling = new Int32Array(count).fill(-1);
  }

  /** Whether the index is built, and can be drawn from. */
  get built(): boolean {
    return this.stage === BUILT;
  }

  /**
   * Builds on until the clock (`performance.now()`) passes the deadline or the index is
   * built, at least one slice; tells whether it is built. Each loop of a pass is a function of
   * its own, which the engine optimizes on its first long run without leaving the rest of the
   * work unoptimized.
   */
  build(deadline: number): boolean {
    while (this.stage !== BUILT) {
      const from = this.done;
      const to = Math.min(this.count, from + CHUNK);
      this.slice(from, to);
      this.done = to;
      if (to === this.count) this.next();
      if (performance.now() >= deadline) break;
    }
    return this.stage === BUILT;
  }

  private slice(from: number, to: number): void {
    const { items, folder, parentAt } = this;
    if (this.stage === SCAN) {
      scanItems(items, folder, this.ids, from, to);
    } else if (this.stage === IDS) {
      if (this.closeSlots !== null) fillSlots(items, this.closeSlots, this.ids.low, from, to);
      else if (this.hashSlots !== null) hashSlots(items, this.hashIds!, this.hashSlots, this.hashShift, from, to);
      else mapIds(items, this.idMap!, from, to);
    } else if (this.stage === PARENTS) {
      // For close ids, the usual case, the table is looked up in place.
      if (this.closeSlots !== null) closeParents(items, this.closeSlots, this.ids.low, folder, parentAt, this.waiting, from, to);
      else otherParents(items, this.at, folder, parentAt, this.waiting, from, to);
    } else if (this.stage === PLACE) {
      place(items, parentAt, this.firstChild, this.nextSibling, this.firstTop, this.placing!, from, to);
    }
  }

  // Ends a pass: sets up the next one.
  private next(): void {
    this.done = 0;
    const count = this.count;
    if (this.stage === SCAN) {
      const { ints, low, high } = this.ids;
      if (ints && high - low < 4 * count + 64) {
        this.closeSlots = new Int32Array(high - low + 1);
      } else if (ints) {
        let bits = 4;
        while (1 << bits < count * 2) bits++;
        this.hashIds = new Int32Array(1 << bits);
        this.hashSlots = new Int32Array(1 << bits);
        this.hashShift = 32 - bits;
      } else {
        this.idMap = new Map();
      }
    } else if (this.stage === IDS) {
      if (this.closeSlots !== null) this.at = Positions.close(this.closeSlots, this.ids.low);
      else if (this.hashSlots !== null) this.at = Positions.hashed(this.hashIds!, this.hashSlots, this.hashShift);
      else this.at = Positions.mapped(this.idMap!);
    } else if (this.stage === PARENTS) {
      this.placing = {
        state: new Uint8Array(count),
        path: new Int32Array(count),
        lastChild: new Int32Array(count).fill(-1),
        lastTop: new Map(),
        collection: undefined,
        last: -1,
      };
    } else {
      this.placing = null;
    }
    this.stage++;
  }

  /** Whether an item of this id is in the list. */
  has(id: number): boolean {
    return this.at.get(id) >= 0;
  }

  /** Makes what the first filter needs (the names in lower case), so that it costs a keystroke no more than the next one. */
  prepareFilter(): void {
    const every = this.everyPosition();
    // The filter's passes, run once over every item (the query "" holds every name): the first
    // keystroke then runs on code the engine has optimized, where in the interpreter its passes
    // over tens of thousands of items took a frame of their own. Its marks stand for no build.
    const all = namesHolding(this.lowerNames(), every, '');
    const mark = ++this.filtered;
    const marks = (this.marks ??= new Int32Array(this.count));
    markUp(all, this.parentAt, marks, mark);
    const order = new Int32Array(this.count);
    let n = 0;
    for (const top of this.firstTop.values())
      n = listMarked(top, order, n, this.firstChild, this.nextSibling, this.parentAt, this.folder, marks, mark);
  }

  /** The visible rows (see `buildRows`), each made when asked for. */
  visible(collections: readonly CollectionRecord[], expanded: ReadonlySet<string>, filter: string): TreeRows {
    const q = filter.trim().toLowerCase();
    return q === '' ? this.unfiltered(collections, expanded) : this.filteredBy(collections, q);
  }

  // Room for the rows: each item is listed once at most, unless its collection is listed twice.
  private orderFor(collections: readonly CollectionRecord[]): Int32Array {
    const once = new Set(collections.map((c) => c.id)).size === collections.length;
    return new Int32Array(collections.length + (once ? 1 : collections.length) * this.count);
  }

  private unfiltered(collections: readonly CollectionRecord[], expanded: ReadonlySet<string>): TreeRows {
    const order = this.orderFor(collections);
    let n = 0;
    for (let ci = 0; ci < collections.length; ci++) {
      const c = collections[ci];
      const open = expanded.has(collectionKey(c.id));
      order[n++] = ~(ci * 2 + (open ? 1 : 0));
      if (!open) continue;
      const { firstChild, nextSibling, parentAt, folder, keys, items } = this;
      n = listOpen(this.firstTop.get(c.id) ?? -1, order, n, firstChild, nextSibling, parentAt, folder, keys, items, expanded);
    }
    return new TreeRows(this, collections, order, n);
  }

  // The items whose names hold q (tested among the last query's matches when q contains that
  // query), marked with the build's number along with every folder above them; then every
  // collection with a marked item or a matching name, open, with its marked items, folders
  // open. A collection's matching items all sit under its marked top-level items, since the
  // tree keeps each item in its own collection. Each loop is a function of its own, which the
  // engine optimizes on its first long run without leaving the rest of the build unoptimized.
  private filteredBy(collections: readonly CollectionRecord[], q: string): TreeRows {
    const from = this.lastMatches !== null && this.lastQuery !== '' && q.includes(this.lastQuery) ? this.lastMatches : this.everyPosition();
    const matches = namesHolding(this.lowerNames(), from, q);
    const named = collections.map((c) => (c.name.toLowerCase().includes(q) ? '1' : '0')).join('');
    const same =
      from === this.lastMatches && matches.length === from.length && collections === this.lastCollections && named === this.lastNamed;
    this.lastQuery = q;
    if (same && this.lastFiltered !== null) return this.lastFiltered;
    this.lastMatches = matches;
    const mark = ++this.filtered;
    const marks = (this.marks ??= new Int32Array(this.count));
    markUp(matches, this.parentAt, marks, mark);
    const order = this.orderFor(collections);
    let n = 0;
    for (let ci = 0; ci < collections.length; ci++) {
      const c = collections[ci];
      const top = firstMarked(this.firstTop.get(c.id) ?? -1, this.nextSibling, marks, mark);
      if (top < 0 && !c.name.toLowerCase().includes(q)) continue;
      order[n++] = ~(ci * 2 + 1);
      n = listMarked(top, order, n, this.firstChild, this.nextSibling, this.parentAt, this.folder, marks, mark);
    }
    this.lastFiltered = new TreeRows(this, collections, order, n);
    this.lastCollections = collections;
    this.lastNamed = named;
    return this.lastFiltered;
  }

  /** The row of the item at position p, folded or open. */
  itemRow(p: number, open: boolean): TreeRow {
    const made = open ? this.open : this.folded;
    const kept = made.get(p);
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
      empty: this.firstChild[p] < 0,
    };
    made.set(p, row);
    return row;
  }

  /** Whether the collection has no items at its top level. */
  isEmpty(collectionId: number): boolean {
    return !this.firstTop.has(collectionId);
  }

  private everyPosition(): Int32Array {
    if (this.every === null) {
      this.every = new Int32Array(this.count);
      for (let p = 0; p < this.count; p++) this.every[p] = p;
    }
    return this.every;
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
    return keyOf(this.keys, this.items, p);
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

// Where the walk up from an item stands on it.
const UNSEEN = 0;
const ON_PATH = 1;
const UNDER_PARENT = 2;
const TOP_LEVEL = 3;
// In a preview: its parent is not among the items; left out.
const LEFT_OUT = 4;

/** Marks the folders among the items from `from` to `to`; notes whether their ids are 32-bit integers, and the smallest and largest. */
function scanItems(items: readonly CollectionItem[], folder: Uint8Array, ids: IdRange, from: number, to: number): void {
  let { ints, low, high } = ids;
  for (let i = from; i < to; i++) {
    const item = items[i];
    if (item.type === 'folder') folder[i] = 1;
    const id = item.id;
    if ((id | 0) !== id) ints = false;
    if (i === 0 || id < low) low = id;
    if (i === 0 || id > high) high = id;
  }
  ids.ints = ints;
  ids.low = low;
  ids.high = high;
}

/** Position + 1 in the slot of each id less `low` (the last position, should an id come twice). */
function fillSlots(items: readonly CollectionItem[], slots: Int32Array, low: number, from: number, to: number): void {
  for (let i = from; i < to; i++) slots[items[i].id - low] = i + 1;
}

/** The same in a hashed table (Fibonacci hashing, as `Positions` looks it up). */
function hashSlots(items: readonly CollectionItem[], ids: Int32Array, slots: Int32Array, shift: number, from: number, to: number): void {
  const mask = slots.length - 1;
  for (let i = from; i < to; i++) {
    const id = items[i].id;
    let slot = Math.imul(id, 0x9e3779b1) >>> shift;
    while (slots[slot] !== 0 && ids[slot] !== id) slot = (slot + 1) & mask;
    ids[slot] = id;
    slots[slot] = i + 1;
  }
}

/** The same in a Map, for ids that are not 32-bit integers. */
function mapIds(items: readonly CollectionItem[], map: Map<number, number>, from: number, to: number): void {
  for (let i = from; i < to; i++) map.set(items[i].id, i);
}

/**
 * Each item's proper parent by position (a folder of the same collection, or -1), with the
 * table of close ids; `WAITS` for a parent not in the list when `waiting`.
 */
function closeParents(
  items: readonly CollectionItem[],
  slots: Int32Array,
  low: number,
  folder: Uint8Array,
  parentAt: Int32Array,
  waiting: boolean,
  from: number,
  to: number,
): void {
  for (let i = from; i < to; i++) {
    const item = items[i];
    const parent = item.parent_id;
    const slot = parent === null || (parent | 0) !== parent ? -1 : parent - low;
    const p = slot >= 0 && slot < slots.length ? slots[slot] - 1 : -1;
    if (p < 0) parentAt[i] = waiting && parent !== null ? WAITS : -1;
    else parentAt[i] = folder[p] === 1 && items[p].collection_id === item.collection_id ? p : -1;
  }
}

/** The same with hashed or mapped ids. */
function otherParents(
  items: readonly CollectionItem[],
  at: Positions,
  folder: Uint8Array,
  parentAt: Int32Array,
  waiting: boolean,
  from: number,
  to: number,
): void {
  for (let i = from; i < to; i++) {
    const item = items[i];
    const p = item.parent_id === null ? -1 : at.get(item.parent_id);
    if (p < 0) parentAt[i] = waiting && item.parent_id !== null ? WAITS : -1;
    else parentAt[i] = folder[p] === 1 && items[p].collection_id === item.collection_id ? p : -1;
  }
}

/**
 * Decides, in list order, whether each item from `from` to `to` stays under its proper parent,
 * and links it after the items before it in its folder or at its collection's top level; notes
 * each collection's first top-level item. Each walk up stops at an item already decided, at
 * one without a proper parent, or where it meets itself (a loop, cut there); what it passed
 * stays under its parent. A walk passes only items later in the list, so each item is decided
 * by its turn. An item left at the top level gets -1 in `parentAt`; one whose parent `WAITS`
 * is linked nowhere, and its items stay under it.
 */
function place(
  items: readonly CollectionItem[],
  parentAt: Int32Array,
  firstChild: Int32Array,
  nextSibling: Int32Array,
  firstTop: Map<number, number>,
  placing: Placing,
  from: number,
  to: number,
): void {
  const { state, path, lastChild, lastTop } = placing;
  let { collection, last } = placing;
  for (let start = from; start < to; start++) {
    const up = parentAt[start];
    if (state[start] === UNSEEN && up < 0) {
      state[start] = up === WAITS ? LEFT_OUT : TOP_LEVEL;
    } else if (state[start] === UNSEEN && state[up] >= UNDER_PARENT) {
      state[start] = UNDER_PARENT;
    } else if (state[start] === UNSEEN) {
      let i = start;
      let length = 0;
      while (state[i] === UNSEEN) {
        state[i] = ON_PATH;
        path[length++] = i;
        if (parentAt[i] < 0) break;
        i = parentAt[i];
      }
      if (state[i] === ON_PATH) state[i] = parentAt[i] === WAITS ? LEFT_OUT : TOP_LEVEL;
      for (let k = 0; k < length; k++) if (state[path[k]] === ON_PATH) state[path[k]] = UNDER_PARENT;
    }
    if (state[start] === UNDER_PARENT) {
      const p = parentAt[start];
      if (lastChild[p] < 0) firstChild[p] = start;
      else nextSibling[lastChild[p]] = start;
      lastChild[p] = start;
      continue;
    }
    if (state[start] === LEFT_OUT) continue;
    parentAt[start] = -1;
    const id = items[start].collection_id;
    if (id !== collection) {
      if (collection !== undefined) lastTop.set(collection, last);
      collection = id;
      last = lastTop.get(id) ?? -1;
    }
    if (last < 0) firstTop.set(id, start);
    else nextSibling[last] = start;
    last = start;
  }
  placing.collection = collection;
  placing.last = last;
}

/** The key of the item at position p, made once. */
function keyOf(keys: Map<number, string>, items: readonly CollectionItem[], p: number): string {
  let key = keys.get(p);
  if (key === undefined) keys.set(p, (key = itemKey(items[p].id)));
  return key;
}

/**
 * Lists the items from the top-level item `top` on, depth first, into `order` from n, opening
 * the folders whose keys are in `expanded`; gives the new length. Depth first without a
 * stack: down to an open folder's first child, else on to the next sibling, climbing back up
 * through the parents where a folder's items end.
 */
function listOpen(
  top: number,
  order: Int32Array,
  n: number,
  firstChild: Int32Array,
  nextSibling: Int32Array,
  parentAt: Int32Array,
  folder: Uint8Array,
  keys: Map<number, string>,
  items: readonly CollectionItem[],
  expanded: ReadonlySet<string>,
): number {
  let p = top;
  while (p >= 0) {
    const open = folder[p] === 1 && expanded.has(keyOf(keys, items, p));
    order[n++] = p * 2 + (open ? 1 : 0);
    if (open && firstChild[p] >= 0) {
      p = firstChild[p];
      continue;
    }
    while (p >= 0 && nextSibling[p] < 0) p = parentAt[p];
    if (p >= 0) p = nextSibling[p];
  }
  return n;
}

/** The positions among `from` whose lower-case names hold q, in order. */
function namesHolding(lower: readonly string[], from: Int32Array, q: string): Int32Array {
  const matches = new Int32Array(from.length);
  let m = 0;
  // Indexed loops, which the engine runs faster than for-of before it has optimized them.
  const length = from.length;
  for (let k = 0; k < length; k++) {
    const p = from[k];
    if (lower[p].includes(q)) matches[m++] = p;
  }
  return matches.subarray(0, m);
}

/**
 * Marks each position and every folder above it. The walk up ends: the placement has no
 * loops, and a folder already marked has the folders above it marked too.
 */
function markUp(positions: Int32Array, parentAt: Int32Array, marks: Int32Array, mark: number): void {
  const length = positions.length;
  for (let k = 0; k < length; k++) {
    for (let p = positions[k]; p >= 0 && marks[p] !== mark; p = parentAt[p]) marks[p] = mark;
  }
}

/** The first marked item from p on among its siblings, or -1. */
function firstMarked(p: number, nextSibling: Int32Array, marks: Int32Array, mark: number): number {
  while (p >= 0 && marks[p] !== mark) p = nextSibling[p];
  return p;
}

/** Lists the marked items from the top-level item `top` on, depth first, folders open, into `order` from n; gives the new length. */
function listMarked(
  top: number,
  order: Int32Array,
  n: number,
  firstChild: Int32Array,
  nextSibling: Int32Array,
  parentAt: Int32Array,
  folder: Uint8Array,
  marks: Int32Array,
  mark: number,
): number {
  let p = top;
  while (p >= 0) {
    if (marks[p] === mark) {
      order[n++] = p * 2 + folder[p];
      if (folder[p] === 1 && firstChild[p] >= 0) {
        p = firstChild[p];
        continue;
      }
    }
    while (p >= 0 && nextSibling[p] < 0) p = parentAt[p];
    if (p >= 0) p = nextSibling[p];
  }
  return n;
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

/** The index of the items, built at once. */
export function indexItems(items: readonly CollectionItem[]): TreeIndex {
  const index = new TreeIndex(items);
  index.build(Infinity);
  return index;
}

/**
 * The index of the first `count` items alone, built at once: the rows the tree can draw
 * before the whole list is indexed. An item whose parent lies further down the list is left
 * out (with everything under it), since where it stands is not known yet; the rest stands as
 * in the whole list's index (a loop of folders aside, which the whole list may cut elsewhere),
 * its folders holding the first of their items.
 */
export function previewIndex(items: readonly CollectionItem[], count: number): TreeIndex {
  const index = new TreeIndex(items.slice(0, count), true);
  index.build(Infinity);
  return index;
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
