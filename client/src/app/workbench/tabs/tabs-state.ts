/**
 * The open tabs of the workbench and what is edited in them: each tab's draft with the
 * snapshot of what was last loaded or saved, saving with the version last loaded (a conflict
 * asks whether to overwrite or to take the teammate's version), the notice of a newer version
 * a teammate saved, scratch tabs and keeping one as a new request (`savedAs` tells the id it
 * takes), and which tabs hold work that leaving would lose. The one caller of the item
 * actions; the files chosen for bodies and the examples of a saved request have owners of
 * their own (`BodyFiles`, `TabExamples`).
 * Live changes to an open item are told or loaded; a collection list without a tab's item
 * closes it. `closed` tells every closing tab, so what belongs to it elsewhere goes too.
 *
 * One per workbench, on the page's single thread; answers are applied to the tab id they
 * were asked for.
 */
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { Subject } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { overwriteQuestion, versionConflict } from '../../core/api/version-conflict';
import { DialogService } from '../../core/dialog/dialog.service';
import { type ClientRequest, newRequest } from '../../core/model/request';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { ToastService } from '../../core/toast/toast.service';
import type { ItemDetail } from '../collections-tree/collection-types';
import { CollectionService } from '../collections-tree/collection.service';
import { itemSnapshot } from './snapshot';
import { type ListedItems, TreeState } from '../collections-tree/tree-state';
import { WorkspaceScope } from '../state/workspace-scope';

/** One open tab. */
export interface WorkbenchTab {
  /** The item's id for a saved request (above 0); negative for a scratch tab. */
  id: number;
  /** The item as being edited; null while it loads. */
  draft: ItemDetail | null;
  /** The snapshot of the item as last loaded or saved; "" for a scratch tab and while loading. */
  original: string;
  saving: boolean;
}

/** A newer version a teammate saved while the tab had unsaved changes. */
export interface RemoteNotice {
  by: string;
  version: number;
}

const sameTab = (id: number) => (tab: WorkbenchTab) => tab.id === id;

/** Where a scratch tab's first content comes from: typed or pasted here, or a history entry. */
export type ScratchSource = 'new' | 'history';

const BLANK_SCRATCH = 'Untitled request';

/** The draft of a scratch tab: an item of no collection that was never saved. */
function scratchDraft(id: number, request: ClientRequest, name: string): ItemDetail {
  return {
    id,
    collection_id: 0,
    parent_id: null,
    type: 'request',
    name,
    method: request.method,
    sort_order: 0,
    version: 0,
    request,
    description: '',
    examples: [],
    updated_by_name: null,
    updated_at: '',
  };
}

// What a "+" tab holds before anything is typed into it.
const blankSnapshot = itemSnapshot(scratchDraft(0, newRequest(), BLANK_SCRATCH));

/** Why a viewer's unsaved tab has no road into a collection. */
export const VIEWER_CANNOT_SAVE = 'You can view this workspace but not change it, so this request cannot be saved into a collection.';

@Injectable()
export class TabsState {
  private readonly collectionsApi = inject(CollectionService);
  private readonly scope = inject(WorkspaceScope);
  private readonly tree = inject(TreeState);
  private readonly toasts = inject(ToastService);
  private readonly dialogs = inject(DialogService);

  private readonly _tabs = signal<WorkbenchTab[]>([]);
  /** The open tabs in the order of opening. */
  readonly tabs = this._tabs.asReadonly();
  private readonly _activeId = signal<number | null>(null);
  /** The shown tab's id; null for none. */
  readonly activeId = this._activeId.asReadonly();
  /** The shown tab; null for none. */
  readonly activeTab = computed(() => this._tabs().find(sameTab(this._activeId() ?? 0)) ?? null);
  private readonly _remote = signal<ReadonlyMap<number, RemoteNotice>>(new Map());
  /** Tab id → the newer version a teammate saved while the tab had unsaved changes. */
  readonly remote = this._remote.asReadonly();
  /** The open tabs that leaving the workbench would lose work of: saved requests with unsaved changes, scratch tabs that hold something. */
  readonly unsavedTabs = computed(() => this._tabs().filter((t) => this.hasUnsavedWork(t)));

  private readonly _closed = new Subject<ReadonlySet<number>>();
  /** The ids of tabs as they close, however they close. */
  readonly closed = this._closed.asObservable();
  private readonly _saved = new Subject<{ from: number; to: number }>();
  /** An unsaved tab that became a saved request: its old id and the request's. */
  readonly savedAs = this._saved.asObservable();
  private scratchSeq = 0;
  // Scratch tab id → the snapshot its content is kept elsewhere as (a history entry's request).
  private readonly keptAs = new Map<number, string>();
  // Tab id → how many collection lists had been asked for when it opened: only a list asked
  // for while the tab was open may close it.
  private readonly openedAt = new Map<number, number>();

  constructor() {
    const listed = this.tree.listed.subscribe((list) => this.listed(list));
    const changes = inject(RealtimeService).changes.subscribe((e) => this.changed(e));
    inject(DestroyRef).onDestroy(() => {
      listed.unsubscribe();
      changes.unsubscribe();
      this._closed.complete();
      this._saved.complete();
    });
  }

  /** The open tab of that id, if any. */
  tab(id: number): WorkbenchTab | undefined {
    return this._tabs().find(sameTab(id));
  }

  /** Opens a saved request in a new tab, or shows its tab; either way it becomes active at once. A failed load closes the tab. */
  open(id: number): void {
    if (!this.tab(id)) {
      this._tabs.update((tabs) => [...tabs, { id, draft: null, original: '', saving: false }]);
      this.openedAt.set(id, this.tree.asked());
      this.collectionsApi.item(id).subscribe({
        next: ({ data }) => this.patchTab(id, (t) => (t.draft === null ? { ...t, draft: data, original: itemSnapshot(data) } : t)),
        error: (failure: ApiFailure) => {
          this.toasts.error(apiErrorMessage(failure));
          this.removeTab(id);
        },
      });
    }
    this._activeId.set(id);
  }

  /** Makes an open tab the shown one. */
  activate(id: number): void {
    if (this.tab(id)) this._activeId.set(id);
  }

  /** A saved request's tab whose draft differs from what was last loaded or saved. */
  isDirty(tab: WorkbenchTab): boolean {
    return tab.draft !== null && tab.id > 0 && itemSnapshot(tab.draft) !== tab.original;
  }

  /**
   * A dirty tab, or a scratch tab whose content is nowhere else: one that differs from a blank
   * tab (an address typed, a pasted cURL command), or from the history entry it was opened from.
   */
  hasUnsavedWork(tab: WorkbenchTab): boolean {
    if (tab.id > 0) return this.isDirty(tab);
    return tab.draft !== null && itemSnapshot(tab.draft) !== (this.keptAs.get(tab.id) ?? blankSnapshot);
  }

  /** Closes a tab, asking first when it has unsaved changes. */
  async close(id: number): Promise<void> {
    const tab = this.tab(id);
    if (!tab) return;
    if (this.isDirty(tab)) {
      const yes = await this.dialogs.ask({
        title: 'Close without saving?',
        message: `"${tab.draft?.name ?? ''}" has changes that are not saved.`,
        confirmText: 'Discard changes',
        danger: true,
      });
      if (!yes) return;
    }
    this.removeTab(id);
  }

  /** Closes every tab without asking (the page asks before it leaves unsaved changes); none is shown. */
  closeAll(): void {
    this.dropTabs(new Set(this._tabs().map((t) => t.id)));
    this._activeId.set(null);
  }

  /** Merges fields into the tab's draft (a shallow merge: whole `request`, `name`, `description`). */
  updateDraft(id: number, fields: Partial<ItemDetail>): void {
    this.patchTab(id, (t) => (t.draft ? { ...t, draft: { ...t.draft, ...fields } } : t));
  }

  /**
   * Follows a rename made in the tree: the forced rename raised the stored version by one, so
   * the draft's does too; a tab without unsaved changes stays without them.
   */
  updateDraftName(id: number, name: string): void {
    this.patchTab(id, (t) => {
      if (!t.draft) return t;
      const clean = !this.isDirty(t);
      const draft = { ...t.draft, name, version: t.draft.version + 1 };
      return { ...t, draft, original: clean ? itemSnapshot(draft) : t.original };
    });
  }

  /** Merges fields into a tab. */
  setTab(id: number, fields: Partial<Omit<WorkbenchTab, 'id'>>): void {
    this.patchTab(id, (t) => ({ ...t, ...fields }));
  }

  /**
   * Saves a saved request's draft with the version last loaded. Does nothing for a scratch
   * tab, without the right to edit, while the tab is already saving (a second save would
   * carry the same version and meet a conflict with itself), and for a tab without unsaved
   * changes unless forced. A version conflict goes to the conflict question.
   */
  save(id: number, force = false): void {
    const tab = this.tab(id);
    if (!tab?.draft || id <= 0 || !this.scope.canEdit() || tab.saving) return;
    if (!force && !this.isDirty(tab)) return;
    const sent = tab.draft;
    this.patchTab(id, (t) => ({ ...t, saving: true }));
    this.collectionsApi
      .saveItem({
        id,
        name: sent.name.trim() || 'Untitled',
        request: sent.request,
        description: sent.description ?? '',
        version: sent.version,
        force,
      })
      .subscribe({
        next: ({ data }) => {
          // Edits made while the save was on its way stay, on top of the new version.
          this.patchTab(id, (t) => ({
            ...t,
            saving: false,
            draft:
              t.draft === sent || !t.draft
                ? data
                : { ...t.draft, version: data.version, updated_by_name: data.updated_by_name, updated_at: data.updated_at },
            original: itemSnapshot(data),
          }));
          this.tree.takeItem(data);
          this.toasts.ok('Saved.');
        },
        error: (failure: ApiFailure) => {
          this.patchTab(id, (t) => ({ ...t, saving: false }));
          const conflict = versionConflict<ItemDetail>(failure);
          if (conflict) void this.resolveConflict(id, conflict.theirs, conflict.message);
          else this.toasts.error(apiErrorMessage(failure));
        },
      });
  }

  /**
   * Keeps an unsaved tab as a new request under the name given, in the collection (and
   * folder) given: the tab, in its place, becomes that saved request, with its files and its
   * last run. Without the right to edit it says why, and a failure leaves the tab as it was.
   */
  saveAs(id: number, place: { collectionId: number; parentId: number | null; name: string }): void {
    const tab = this.tab(id);
    if (!tab?.draft || id > 0 || tab.saving) return;
    if (!this.scope.canEdit()) {
      this.toasts.error(VIEWER_CANNOT_SAVE);
      return;
    }
    const sent = tab.draft;
    this.patchTab(id, (t) => ({ ...t, saving: true }));
    this.collectionsApi
      .createRequest({
        collection_id: place.collectionId,
        parent_id: place.parentId,
        name: place.name.trim() || 'Untitled',
        request: sent.request ?? newRequest(),
        description: sent.description ?? '',
      })
      .subscribe({
        next: ({ data }) => {
          if (!this.tab(id)) return;
          this.openedAt.set(data.id, this.tree.asked());
          this._tabs.update((tabs) =>
            tabs.map((t) => (t.id === id ? { id: data.id, draft: data, original: itemSnapshot(data), saving: false } : t)),
          );
          if (this._activeId() === id) this._activeId.set(data.id);
          this.keptAs.delete(id);
          this._saved.next({ from: id, to: data.id });
          this.tree.reload();
          this.toasts.ok(`Saved "${data.name}".`);
        },
        error: (failure: ApiFailure) => {
          this.patchTab(id, (t) => ({ ...t, saving: false }));
          this.toasts.error(apiErrorMessage(failure));
        },
      });
  }

  /**
   * Opens an unsaved tab (ids -1, -2, ..., never reused) and makes it active; returns its id.
   * A tab from a history entry holds unsaved work only once it is changed.
   */
  newScratch(request: ClientRequest = newRequest(), name = BLANK_SCRATCH, source: ScratchSource = 'new'): number {
    const id = -++this.scratchSeq;
    const draft = scratchDraft(id, request, name);
    this._tabs.update((tabs) => [...tabs, { id, draft, original: '', saving: false }]);
    if (source === 'history') this.keptAs.set(id, itemSnapshot(draft));
    this._activeId.set(id);
    return id;
  }

  /**
   * Replaces a tab's draft by the backend's latest and forgets its remote notice. With a
   * teammate's name (a live change on a clean tab) it says so; should the tab have gained
   * edits while the latest was on its way, they stay and the notice is set instead.
   */
  loadLatest(id: number, by: string | null = null): void {
    const before = this.tab(id)?.draft;
    this.collectionsApi.item(id).subscribe({
      next: ({ data }) => {
        const tab = this.tab(id);
        if (!tab) return;
        if (by !== null && tab.draft !== before && this.isDirty(tab)) {
          this.setRemote(id, { by, version: data.version });
          return;
        }
        this.patchTab(id, (t) => ({ ...t, draft: data, original: itemSnapshot(data) }));
        this.setRemote(id, null);
        if (by !== null) this.toasts.ok(`${by} updated "${data.name}". You are seeing the latest.`);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  /** "Keep mine": forgets the notice; a later save of the older version meets the conflict. */
  dismissRemote(id: number): void {
    this.setRemote(id, null);
  }

  /** Asks whether to overwrite a teammate's newer version, or to take it and drop the edits. */
  private async resolveConflict(id: number, theirs: ItemDetail, message: string): Promise<void> {
    const overwrite = await this.dialogs.ask(overwriteQuestion('request', message));
    if (overwrite) {
      this.save(id, true);
      return;
    }
    this.patchTab(id, (t) => ({ ...t, draft: theirs, original: itemSnapshot(theirs) }));
    this.tree.takeItem(theirs);
    this.toasts.ok(`Loaded the latest version by ${theirs.updated_by_name || 'your teammate'}.`);
  }

  /** Closes the tabs of saved requests the list no longer holds, when they were open as it was asked for; scratch tabs stay. */
  private listed({ asked, present }: ListedItems): void {
    const gone = this._tabs().filter((t) => t.id > 0 && (this.openedAt.get(t.id) ?? asked) < asked && !present.has(t.id));
    if (gone.length === 0) return;
    const active = this._activeId();
    this.dropTabs(new Set(gone.map((t) => t.id)));
    if (active !== null && gone.some(sameTab(active))) this._activeId.set(this._tabs()[0]?.id ?? null);
  }

  /** A teammate's deletion of an open request is told; a newer version loads into a clean tab, or sets the notice on a dirty one. */
  private changed(e: ChangeEvent): void {
    if (!this.scope.shows(e.workspaceId) || e.kind !== 'item' || typeof e.id !== 'number') return;
    const tab = this.tab(e.id);
    if (!tab?.draft) return;
    const by = typeof e.by?.name === 'string' && e.by.name !== '' ? e.by.name : 'A teammate';
    if (e.action === 'deleted') {
      this.toasts.error(`${by} deleted "${e.name ?? tab.draft.name}".`);
    } else if (e.action === 'updated' && (e.version ?? 0) > tab.draft.version) {
      if (this.isDirty(tab)) this.setRemote(tab.id, { by, version: e.version ?? 0 });
      else this.loadLatest(tab.id, by);
    }
  }

  private patchTab(id: number, change: (tab: WorkbenchTab) => WorkbenchTab): void {
    this._tabs.update((tabs) => tabs.map((t) => (t.id === id ? change(t) : t)));
  }

  private setRemote(id: number, notice: RemoteNotice | null): void {
    const next = new Map(this._remote());
    if (notice) next.set(id, notice);
    else if (!next.delete(id)) return;
    this._remote.set(next);
  }

  /**
   * Removes a tab with what belongs to it. When it was active, the tab now at its place is
   * shown, or the last one when it was last, or none.
   */
  private removeTab(id: number): void {
    const tabs = this._tabs();
    const at = tabs.findIndex(sameTab(id));
    if (at === -1) return;
    this.dropTabs(new Set([id]));
    if (this._activeId() === id) {
      const rest = this._tabs();
      this._activeId.set(rest[Math.min(at, rest.length - 1)]?.id ?? null);
    }
  }

  /** Closes tabs without a question: their notices go, and `closed` tells the rest. */
  private dropTabs(ids: ReadonlySet<number>): void {
    if (ids.size === 0) return;
    this._tabs.update((tabs) => tabs.filter((t) => !ids.has(t.id)));
    const remote = new Map(this._remote());
    for (const id of ids) {
      remote.delete(id);
      this.openedAt.delete(id);
      this.keptAs.delete(id);
    }
    this._remote.set(remote);
    this._closed.next(ids);
  }
}
