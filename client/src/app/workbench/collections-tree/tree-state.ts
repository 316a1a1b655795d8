/**
 * The workspace's collections and items as the Collections pane draws them: the list, the
 * expanded rows (kept per workspace in local storage), the filter and the visible rows, and
 * the collection's export. The one caller of `collection_list`: a live change to a collection
 * or an item reads the list again once a burst of them is over, and whatever changed the tree
 * calls `reload`. Each applied list is announced on `listed` once indexed, so the tabs of
 * requests that are gone can close.
 *
 * One per workbench, on the page's single thread. A list asked for by another workspace than
 * the one shown, or older than one already applied, is dropped.
 *
 * A long list is indexed a slice at a time between frames, so the list's arrival costs the
 * page what a screenful costs, whatever its length. Until it is indexed the tree draws what it
 * had (the workspace's list before), or else, while `indexing`, the rows of the list's first
 * items; a list is announced on `listed` once indexed. The workspace's first list is drawn from
 * its head while the rest of it is still on its way (`onHead`).
 */
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { Subject } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { downloadJson } from '../../core/download';
import type { CollectionItem, CollectionList, CollectionRecord } from '../../core/model/collection-list';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { ToastService } from '../../core/toast/toast.service';
import { type PhaseScripts, type ScriptedItem, scriptsFor } from '../sending/send-scripts';
import { TransferService } from '../transfer/transfer.service';
import type { ItemDetail } from './collection-types';
import { CollectionService } from './collection.service';
import { readExpanded, writeExpanded } from './expanded';
import { ListAhead } from './list-ahead';
import { TreeIndex, type TreeRows, indexItems, previewIndex, visibleRows } from './tree-rows';
import { WorkspaceScope } from '../state/workspace-scope';

/** An applied collection list: the number of the ask it answers and the ids of its items. */
export interface ListedItems {
  asked: number;
  present: { has(id: number): boolean };
}

// A burst of live changes causes one reload this long after its last event.
const RELOAD_DELAY_MS = 250;
// A list of up to INDEX_AT_ONCE items is indexed at once; a longer one SLICE_MS at a time, a
// task each, its first screen drawn meanwhile from its first PREVIEW_ITEMS items.
const INDEX_AT_ONCE = 8192;
const SLICE_MS = 4;
const PREVIEW_ITEMS = 2048;

@Injectable()
export class TreeState {
  private readonly collectionsApi = inject(CollectionService);
  // Only on the workspace page: the workbench's states also stand alone in their tests.
  private readonly ahead = inject(ListAhead, { optional: true });
  private readonly transfer = inject(TransferService);
  private readonly scope = inject(WorkspaceScope);
  private readonly toasts = inject(ToastService);

  private readonly _loading = signal(true);
  /** The first collection list of the workspace has not arrived. */
  readonly loading = this._loading.asReadonly();
  private readonly _collections = signal<CollectionRecord[]>([]);
  /** The workspace's collections, in the backend's order. */
  readonly collections = this._collections.asReadonly();
  private readonly _items = signal<CollectionItem[]>([]);
  /** The items of every collection, in the backend's order. */
  readonly items = this._items.asReadonly();
  private readonly _expanded = signal<ReadonlySet<string>>(new Set());
  /** Keys of the expanded collections and folders. */
  readonly expanded = this._expanded.asReadonly();
  private readonly _filter = signal('');
  /** The tree's filter text. */
  readonly filter = this._filter.asReadonly();
  // What the rows are drawn from: the index of the items, or while it is built, see `indexing`.
  private readonly treeIndex = signal<TreeIndex>(indexItems([]));
  private readonly _indexing = signal(false);
  /** The rows stand on the first items of the list alone while the rest is indexed: rows may be missing, none can be moved. */
  readonly indexing = this._indexing.asReadonly();
  private readonly _onHead = signal(false);
  /** While `indexing`, the rows stand on the head of a list still on its way, and `items` is not yet that list: no row offers actions on it. */
  readonly onHead = this._onHead.asReadonly();
  /** The visible rows of the tree, each made when asked for. */
  readonly rows = computed<TreeRows>(() => visibleRows(this._collections(), this.treeIndex(), this._expanded(), this._filter()));

  private readonly _listed = new Subject<ListedItems>();
  /** Every list once applied and indexed (one that a newer list replaces before that is not). */
  readonly listed = this._listed.asObservable();
  // Lists are numbered by their ask: one that arrives after a newer one was applied is dropped.
  private asks = 0;
  private applied = 0;
  private reloadTimer: ReturnType<typeof setTimeout> | null = null;
  private cancelPrepare: (() => void) | null = null;
  // The slices of the index under way, and the ask of the list it will announce (0 for none).
  private indexTimer: ReturnType<typeof setTimeout> | null = null;
  private unannounced = 0;
  // Whether the rows stand on a whole list of the workspace shown, which they keep while the next is indexed.
  private whole = false;
  // Whether `items` holds a whole list of the workspace shown (indexed or not).
  private listIn = false;

  constructor() {
    const changes = inject(RealtimeService).changes.subscribe((e) => this.changed(e));
    inject(DestroyRef).onDestroy(() => {
      changes.unsubscribe();
      if (this.reloadTimer !== null) clearTimeout(this.reloadTimer);
      this.stopIndexing();
      this.cancelPrepare?.();
      this._listed.complete();
    });
  }

  /** Empties the tree for another workspace, with that workspace's expanded rows; `loading` until its list arrives. */
  clear(workspaceId: number): void {
    this._expanded.set(readExpanded(workspaceId));
    this._collections.set([]);
    this._items.set([]);
    this.stopIndexing();
    this.unannounced = 0;
    this.whole = false;
    this.listIn = false;
    this.treeIndex.set(indexItems([]));
    this._indexing.set(false);
    this._onHead.set(false);
    this._loading.set(true);
  }

  /**
   * Reads the collection list of the workspace shown, or takes the page's ask for it when one
   * is held; a failure ends `loading` and tells why.
   */
  reload(): void {
    const workspaceId = this.scope.workspaceId();
    const asked = ++this.asks;
    const list = this.ahead?.take(workspaceId) ?? this.collectionsApi.list(workspaceId);
    list.subscribe({
      next: ({ reply: { data }, whole }) => {
        if (!this.scope.shows(workspaceId) || asked < this.applied) return;
        if (!whole) {
          this.showHead(data);
          return;
        }
        this.applied = asked;
        this.listIn = true;
        this._onHead.set(false);
        this._collections.set(data.collections);
        this._items.set(data.items);
        this._loading.set(false);
        this.unannounced = asked;
        this.index(data.items);
      },
      error: (failure: ApiFailure) => {
        if (!this.scope.shows(workspaceId)) return;
        this.dropHead();
        this._loading.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /** How many collection lists have been asked for so far; `listed` names the ask each list answers by this count. */
  asked(): number {
    return this.asks;
  }

  /** Filters the rows by the text (trimmed, any case); "" shows the tree as expanded. */
  setFilter(text: string): void {
    this._filter.set(text);
  }

  /** Expands (true), folds (false) or flips a tree row, and stores the set for the workspace. */
  toggle(key: string, want?: boolean): void {
    const next = new Set(this._expanded());
    const open = want ?? !next.has(key);
    if (open) next.add(key);
    else next.delete(key);
    this._expanded.set(next);
    writeExpanded(this.scope.workspaceId(), next);
  }

  /** True when the collection is a fork of another (it can pull updates). */
  isFork(collectionId: number): boolean {
    return (this._collections().find((c) => c.id === collectionId)?.forked_from_id ?? null) !== null;
  }

  /** The item's scripts by phase, the collection's before the request's. */
  scriptsFor(item: ScriptedItem): PhaseScripts {
    return scriptsFor(item, this._collections());
  }

  /** Follows a saved item: its entry takes the saved name, method and version. */
  takeItem(item: ItemDetail): void {
    // Before any list is in there is no entry to follow; the list to come has its own.
    if (!this.listIn) return;
    this._items.update((items) =>
      items.map((i) => (i.id === item.id ? { ...i, name: item.name, method: item.method, version: item.version } : i)),
    );
    this.index(this._items());
  }

  /** Follows a saved collection: its entry takes the saved name, version and scripts. */
  takeCollection(saved: CollectionRecord): void {
    this._collections.update((list) =>
      list.map((c) => (c.id === saved.id ? { ...c, name: saved.name, version: saved.version, scripts: saved.scripts ?? null } : c)),
    );
  }

  /** Downloads the collection as a Postman v2.1 file built by the backend. */
  exportCollection(collectionId: number, name: string): void {
    this.transfer.exportCollection(collectionId).subscribe({
      next: ({ data }) => {
        downloadJson(data, `${name}.postman_collection.json`);
        this.toasts.ok(`"${name}" exported as a Postman v2.1 collection.`);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  // Draws the first items of a list still on its way, while no list of the workspace is in.
  private showHead(data: CollectionList): void {
    if (this.listIn || !Array.isArray(data.collections) || !Array.isArray(data.items) || data.items.length === 0) return;
    this._collections.set(data.collections);
    this.treeIndex.set(previewIndex(data.items, PREVIEW_ITEMS));
    this._indexing.set(true);
    this._onHead.set(true);
    this._loading.set(false);
  }

  // A list that failed after its head leaves nothing of it drawn.
  private dropHead(): void {
    if (!this._onHead()) return;
    this._onHead.set(false);
    this._collections.set([]);
    this.treeIndex.set(indexItems([]));
    this._indexing.set(false);
  }

  // Indexes the items in place of any index under way: at once, or a slice per task while the
  // rows stand on the list before or on a preview of this one. Once built, the rows stand on
  // it and a list waiting to be announced is, with the index to look its ids up in.
  private index(items: readonly CollectionItem[]): void {
    this.stopIndexing();
    const index = new TreeIndex(items);
    const done = () => {
      this.indexTimer = null;
      this.whole = true;
      this.treeIndex.set(index);
      this._indexing.set(false);
      const asked = this.unannounced;
      this.unannounced = 0;
      if (asked > 0) this._listed.next({ asked, present: index });
      this.prepareFilter(index);
    };
    if (items.length <= INDEX_AT_ONCE) {
      index.build(Infinity);
      done();
      return;
    }
    if (!this.whole) {
      this.treeIndex.set(previewIndex(items, PREVIEW_ITEMS));
      this._indexing.set(true);
    }
    const slice = () => {
      if (index.build(performance.now() + SLICE_MS)) done();
      else this.indexTimer = setTimeout(slice);
    };
    this.indexTimer = setTimeout(slice);
  }

  private stopIndexing(): void {
    if (this.indexTimer !== null) clearTimeout(this.indexTimer);
    this.indexTimer = null;
  }

  // The filter's first keystroke needs the names in lower case: they are made once the page
  // is idle after the list is drawn.
  private prepareFilter(index: TreeIndex): void {
    this.cancelPrepare?.();
    const prepare = () => {
      this.cancelPrepare = null;
      index.prepareFilter();
    };
    if (typeof requestIdleCallback === 'function') {
      const handle = requestIdleCallback(prepare, { timeout: 1000 });
      this.cancelPrepare = () => cancelIdleCallback(handle);
    } else {
      const handle = setTimeout(prepare, 100);
      this.cancelPrepare = () => clearTimeout(handle);
    }
  }

  private changed(e: ChangeEvent): void {
    if (!this.scope.shows(e.workspaceId) || (e.kind !== 'collection' && e.kind !== 'item')) return;
    if (this.reloadTimer !== null) clearTimeout(this.reloadTimer);
    this.reloadTimer = setTimeout(() => {
      this.reloadTimer = null;
      this.reload();
    }, RELOAD_DELAY_MS);
  }
}
