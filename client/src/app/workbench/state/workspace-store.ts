/**
 * Everything one workbench knows and does: the workspace's collections and items with the
 * tree's rows, the open tabs with their drafts and saves (versions and conflicts), scratch
 * tabs, the files chosen for bodies, each tab's last run, the environments with the resolved
 * variables, the history, the day's send counter, and the live changes teammates make.
 *
 * Not application-wide: the workbench component provides one instance, shared by everything
 * inside it, and ends it with itself. Runs on the page's single thread; answers are applied
 * to the tab id they were asked for, and answers for a workspace (or an environment) that is
 * no longer the current one are dropped. The only caller of the collection, environment and
 * history services.
 */
import { Dialog, type DialogConfig, type DialogRef } from '@angular/cdk/dialog';
import type { ComponentType } from '@angular/cdk/portal';
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { type Subscription, firstValueFrom } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { overwriteQuestion, versionConflict } from '../../core/api/version-conflict';
import { DialogService } from '../../core/dialog/dialog.service';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { ToastService } from '../../core/toast/toast.service';
import { Router } from '@angular/router';
import { downloadJson } from '../../core/download';
import type { CollectionSettingsData, CollectionSettingsTab } from '../collection-settings/collection-settings';
import type { ForkDialogData, ForkResult } from '../../core/dialog/fork-dialog';
import type { MockDialogData } from '../collection-tools/mock-dialog';
import type { PullDialogData } from '../collection-tools/pull-dialog';
import type { EnvironmentDialogData } from '../environments/environment-dialog';
import type { CodeDialogData } from '../snippets/code-dialog';
import { TransferService } from '../transfer/transfer.service';
import type { ImportDialogData } from '../import/import-dialog';
import { ClientRequest, newRequest } from '../../core/model/request';
import { ResolvedVariable, buildVarMap } from '../model/variables';
import {
  type ScriptReport,
  type SendInput,
  type SendOutcome,
  type SendResponse,
  type SendResult,
  type SendUsage,
  type TabRun,
  clientLog,
  emptyScriptReport,
} from '../sending/records';
import {
  type PhaseScripts,
  type ScriptVars,
  addedText,
  afterPreRequest,
  foldWrites,
  scriptResponse,
  scriptVars,
  scriptsFor,
  skippedText,
  toScriptRequest,
} from '../sending/send-scripts';
import { SenderService } from '../sending/sender.service';
import type { RunnerDialogData } from '../runner/runner';
import { ScriptRunner } from '../scripts/script-runner';
import type { ScriptLog, ScriptRequest, ScriptWrite } from '../scripts/script-protocol';
import type { ItemDetail } from './collection-types';
import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';
import { CollectionService } from './collection.service';
import type { EnvironmentSummary } from '../../core/model/environment-list';
import { EnvironmentService } from './environment.service';
import { readExpanded, writeExpanded } from './expanded';
import { historyRun, historyTabName } from './history-reopen';
import type { HistoryEntry } from './history-types';
import { HistoryService } from './history.service';
import { itemSnapshot } from './snapshot';
import { buildRows, indexItems } from './tree-rows';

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

export type SidebarView = 'collections' | 'history' | 'environments';

/** What the send sequence carries from the hand-over to the route until the run is set. */
interface SendUnderWay {
  tabId: number;
  draft: ItemDetail;
  scripts: PhaseScripts;
  /** The script copy of the request that went out. */
  sent: ScriptRequest;
  local: Record<string, string>;
  report: ScriptReport;
  /** Whether the run this send set is still the tab's. */
  current: () => boolean;
}

// A burst of live changes causes one reload this long after its last event.
const RELOAD_DELAY_MS = 250;

const sameTab = (id: number) => (tab: WorkbenchTab) => tab.id === id;

@Injectable()
export class WorkspaceStore {
  private readonly collectionsApi = inject(CollectionService);
  private readonly environmentsApi = inject(EnvironmentService);
  private readonly historyApi = inject(HistoryService);
  private readonly toasts = inject(ToastService);
  private readonly dialogs = inject(DialogService);
  private readonly dialog = inject(Dialog);
  private readonly sender = inject(SenderService);
  private readonly scripts = inject(ScriptRunner);
  private readonly transfer = inject(TransferService);
  private readonly router = inject(Router);

  private readonly _workspaceId = signal(0);
  /** The workspace shown; 0 before `init`. */
  readonly workspaceId = this._workspaceId.asReadonly();
  private readonly _canEdit = signal(false);
  /** The user may change the workspace's collections and environments (editor or above). */
  readonly canEdit = this._canEdit.asReadonly();

  // Collections and the tree.
  private readonly _loading = signal(true);
  /** The first collection list of the workspace has not arrived. */
  readonly loading = this._loading.asReadonly();
  private readonly _collections = signal<CollectionRecord[]>([]);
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
  private readonly treeIndex = computed(() => indexItems(this._items()));
  /** The visible rows of the tree. */
  readonly rows = computed(() => buildRows(this._collections(), this.treeIndex(), this._expanded(), this._filter()));

  // Tabs.
  private readonly _tabs = signal<WorkbenchTab[]>([]);
  /** The open tabs in the order of opening. */
  readonly tabs = this._tabs.asReadonly();
  private readonly _activeId = signal<number | null>(null);
  readonly activeId = this._activeId.asReadonly();
  readonly activeTab = computed(() => this._tabs().find(sameTab(this._activeId() ?? 0)) ?? null);
  private readonly _remote = signal<ReadonlyMap<number, RemoteNotice>>(new Map());
  /** Tab id → the newer version a teammate saved while the tab had unsaved changes. */
  readonly remote = this._remote.asReadonly();
  private readonly _runs = signal<ReadonlyMap<number, TabRun>>(new Map());
  /** Tab id → the state and outcome of its last send. */
  readonly runs = this._runs.asReadonly();
  readonly activeRun = computed(() => this._runs().get(this._activeId() ?? 0) ?? null);
  private readonly _files = signal<ReadonlyMap<string, File>>(new Map());
  /** "<tab id>:<slot>" → the file chosen for that slot ("binary" or "file_<row index>"). */
  readonly files = this._files.asReadonly();
  /** The open saved requests with unsaved changes. */
  readonly dirtyTabs = computed(() => this._tabs().filter((t) => this.isDirty(t)));
  private scratchSeq = 0;
  /** Tab id → the send under way. */
  private readonly inflight = new Map<number, Subscription>();

  // Sidebar, history and the send counter.
  private readonly _sidebar = signal<SidebarView>('collections');
  readonly sidebar = this._sidebar.asReadonly();
  private readonly _history = signal<HistoryEntry[]>([]);
  readonly history = this._history.asReadonly();
  private readonly _historyLoaded = signal(false);
  /** The history list has arrived since the workspace was opened. */
  readonly historyLoaded = this._historyLoaded.asReadonly();
  private readonly _usage = signal<SendUsage | null>(null);
  /** The day's send counter, once known. */
  readonly usage = this._usage.asReadonly();
  /** The status bar's route label and the note about the last local try. */
  readonly senderLabel = this.sender.label;
  readonly senderNote = this.sender.lastNote;

  // Environments.
  private readonly _envs = signal<EnvironmentSummary[]>([]);
  /** The workspace's environments, globals included. */
  readonly envs = this._envs.asReadonly();
  private readonly _envsLoaded = signal(false);
  /** The environment list has arrived for the current workspace. */
  readonly envsLoaded = this._envsLoaded.asReadonly();
  private readonly _globalsId = signal<number | null>(null);
  readonly globalsId = this._globalsId.asReadonly();
  private readonly _activeEnvId = signal<number | null>(null);
  /** The active environment's id; null for none. */
  readonly activeEnvId = this._activeEnvId.asReadonly();
  readonly activeEnv = computed(() => this._envs().find((e) => e.id === this._activeEnvId()) ?? null);
  private readonly _resolved = signal<ResolvedVariable[]>([]);
  /** The values a send would use, for the active environment and the globals. */
  readonly resolved = this._resolved.asReadonly();
  /** What the editors know of each variable name. */
  readonly varMap = computed(() => buildVarMap(this._resolved()));

  private reloadTimer: ReturnType<typeof setTimeout> | null = null;
  // Sequence numbers of the calls whose answers replace whole lists: an older answer that
  // arrives after a newer one is dropped.
  private reloadSeq = 0;
  private reloadApplied = 0;
  private envSeq = 0;
  private resolveSeq = 0;
  private historySeq = 0;
  private ended = false;

  constructor() {
    const changes = inject(RealtimeService).changes.subscribe((e) => this.changed(e));
    inject(DestroyRef).onDestroy(() => {
      this.ended = true;
      changes.unsubscribe();
      if (this.reloadTimer !== null) clearTimeout(this.reloadTimer);
      for (const send of this.inflight.values()) send.unsubscribe();
      this.inflight.clear();
    });
  }

  /**
   * Opens a workspace, or opens it again when the edit right changed. Another workspace
   * closes every tab without asking (the page asks before it leaves one with unsaved
   * changes) and reads that workspace's expanded rows. Then the collections, environments
   * and the day's counter load, and the history when the sidebar shows it.
   */
  init(workspaceId: number, canEdit: boolean): void {
    if (workspaceId !== this._workspaceId()) {
      this.dropTabs(new Set(this._tabs().map((t) => t.id)));
      this._activeId.set(null);
      this._expanded.set(readExpanded(workspaceId));
      this._collections.set([]);
      this._items.set([]);
      this._loading.set(true);
      this._envs.set([]);
      this._envsLoaded.set(false);
      this._globalsId.set(null);
      this._activeEnvId.set(null);
      this._resolved.set([]);
      this._history.set([]);
    }
    this._workspaceId.set(workspaceId);
    this._canEdit.set(canEdit);
    this.reload();
    this.loadEnvironments();
    this.historyApi.usage().subscribe({ next: (reply) => this._usage.set(reply.data), error: () => undefined });
    this._historyLoaded.set(false);
    if (this._sidebar() === 'history') this.loadHistory();
  }

  /**
   * Reads the collection list again. Tabs of saved requests that are no longer in it close
   * (scratch tabs stay); only tabs open when the list was asked for are judged by it.
   */
  reload(): void {
    const workspaceId = this._workspaceId();
    const seq = ++this.reloadSeq;
    const judged = new Set(this._tabs().map((t) => t.id));
    this.collectionsApi.list(workspaceId).subscribe({
      next: ({ data }) => {
        if (workspaceId !== this._workspaceId() || seq < this.reloadApplied) return;
        this.reloadApplied = seq;
        this._collections.set(data.collections);
        this._items.set(data.items);
        this._loading.set(false);
        const present = new Set(data.items.map((i) => i.id));
        const gone = this._tabs().filter((t) => t.id > 0 && judged.has(t.id) && !present.has(t.id));
        if (gone.length === 0) return;
        const active = this._activeId();
        this.dropTabs(new Set(gone.map((t) => t.id)));
        if (active !== null && gone.some(sameTab(active))) this._activeId.set(this._tabs()[0]?.id ?? null);
      },
      error: (failure: ApiFailure) => {
        if (workspaceId !== this._workspaceId()) return;
        this._loading.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  setFilter(text: string): void {
    this._filter.set(text);
  }

  /** Expands (true), folds (false) or flips a tree row, and stores the set. */
  toggle(key: string, want?: boolean): void {
    const next = new Set(this._expanded());
    const open = want ?? !next.has(key);
    if (open) next.add(key);
    else next.delete(key);
    this._expanded.set(next);
    writeExpanded(this._workspaceId(), next);
  }

  /** Opens a saved request in a new tab, or shows its tab; either way it becomes active at once. */
  open(id: number): void {
    if (!this._tabs().some(sameTab(id))) {
      this._tabs.update((tabs) => [...tabs, { id, draft: null, original: '', saving: false }]);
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
    if (this._tabs().some(sameTab(id))) this._activeId.set(id);
  }

  /** A saved request's tab whose draft differs from what was last loaded or saved. */
  isDirty(tab: WorkbenchTab): boolean {
    return tab.draft !== null && tab.id > 0 && itemSnapshot(tab.draft) !== tab.original;
  }

  /** Closes a tab, asking first when it has unsaved changes; its send, run and files go with it. */
  async close(id: number): Promise<void> {
    const tab = this._tabs().find(sameTab(id));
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

  /**
   * Saves a saved request's draft with the version last loaded. Does nothing for a scratch
   * tab, without the right to edit, while the tab is already saving (a second save would
   * carry the same version and meet a conflict with itself), and for a tab without unsaved
   * changes unless forced. A version conflict goes to the conflict question.
   */
  save(id: number, force = false): void {
    const tab = this._tabs().find(sameTab(id));
    if (!tab?.draft || id <= 0 || !this._canEdit() || tab.saving) return;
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
          this.takeItem(data);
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

  /** Asks whether to overwrite a teammate's newer version, or to take it and drop the edits. */
  async resolveConflict(id: number, theirs: ItemDetail, message: string): Promise<void> {
    const overwrite = await this.dialogs.ask(overwriteQuestion('request', message));
    if (overwrite) {
      this.save(id, true);
      return;
    }
    this.patchTab(id, (t) => ({ ...t, draft: theirs, original: itemSnapshot(theirs) }));
    this.takeItem(theirs);
    this.toasts.ok(`Loaded the latest version by ${theirs.updated_by_name || 'your teammate'}.`);
  }

  /** Merges fields into a tab. */
  setTab(id: number, fields: Partial<Omit<WorkbenchTab, 'id'>>): void {
    this.patchTab(id, (t) => ({ ...t, ...fields }));
  }

  /** Opens an unsaved tab (ids -1, -2, ..., never reused) and makes it active; returns its id. */
  newScratch(request: ClientRequest = newRequest(), name = 'Untitled request'): number {
    const id = -++this.scratchSeq;
    const draft: ItemDetail = {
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
    this._tabs.update((tabs) => [...tabs, { id, draft, original: '', saving: false }]);
    this._activeId.set(id);
    return id;
  }

  /**
   * Replaces a tab's draft by the backend's latest and forgets its remote notice. With a
   * teammate's name (a live change on a clean tab) it says so; should the tab have gained
   * edits while the latest was on its way, they stay and the notice is set instead.
   */
  loadLatest(id: number, by: string | null = null): void {
    const before = this._tabs().find(sameTab(id))?.draft;
    this.collectionsApi.item(id).subscribe({
      next: ({ data }) => {
        const tab = this._tabs().find(sameTab(id));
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

  /** Keeps the file chosen for a tab's slot, or drops it (null). */
  setFile(tabId: number, slot: string, file: File | null): void {
    const next = new Map(this._files());
    if (file) next.set(`${tabId}:${slot}`, file);
    else next.delete(`${tabId}:${slot}`);
    this._files.set(next);
  }

  /** The name of the file kept for a tab's slot, or null. */
  fileName(tabId: number, slot: string): string | null {
    return this._files().get(`${tabId}:${slot}`)?.name ?? null;
  }

  /** Replaces a tab's run. */
  setRun(tabId: number, run: TabRun): void {
    this._runs.set(new Map(this._runs()).set(tabId, run));
  }

  /**
   * Sends the tab's request: pre-request scripts, the route, post-response scripts, then the
   * tab's run. A tab without a request, or one already sending, is left alone, and an empty
   * address is refused. The previous outcome stays shown while the new one is on its way.
   * Every later step first checks that its run is still the tab's (a cancel, a closed tab or
   * a newer send replaces it), so a stale send never overwrites what the tab shows.
   */
  send(tabId: number): void {
    const draft = this._tabs().find(sameTab(tabId))?.draft;
    const request = draft?.request;
    if (!draft || !request || this._runs().get(tabId)?.sending) return;
    if (request.url.trim() === '') {
      this.toasts.error('Enter a URL first.');
      return;
    }
    const previous = this._runs().get(tabId)?.outcome ?? null;
    const run: TabRun = { sending: true, outcome: previous };
    this.setRun(tabId, run);
    void this.sendSequence(tabId, draft, request, run);
  }

  private async sendSequence(tabId: number, draft: ItemDetail, request: ClientRequest, run: TabRun): Promise<void> {
    const files = this.tabFiles(tabId);
    const previous = run.outcome;
    const current = () => this._runs().get(tabId) === run;
    const scripts = this.scriptsFor(draft);
    const report = emptyScriptReport();
    let toSend = request;
    let local: Record<string, string> = {};
    if (scripts.pre.length > 0) {
      const pre = await this.scripts.run({
        phase: 'pre',
        scripts: scripts.pre,
        requestName: draft.name,
        request: toScriptRequest(request),
        local,
        ...this.scriptVars(),
      });
      report.logs.push(...pre.logs);
      report.errors.push(...pre.errors);
      local = pre.local;
      toSend = afterPreRequest(request, pre.request);
      // Saved before the send, so this send's substitution already sees the values.
      await this.applyScriptWrites(pre.writes, report.logs);
      if (!current()) return;
      if (pre.skip) {
        this.setRun(tabId, { sending: false, outcome: previous, scripts: report });
        this.toasts.ok('The pre-request script skipped this request.');
        return;
      }
    }
    const input: SendInput = {
      workspaceId: this._workspaceId(),
      itemId: tabId > 0 ? tabId : null,
      request: toSend,
      files,
      variables: local,
      environmentId: this._activeEnvId(),
    };
    const sending = this.sender
      .pick()
      .send(input)
      .subscribe({
        next: (result) => {
          this.inflight.delete(tabId);
          void this.sendFinished({ tabId, draft, scripts, sent: toScriptRequest(toSend), local, report, current }, result);
        },
        error: (failure: unknown) => {
          this.inflight.delete(tabId);
          if (current()) this.setRun(tabId, { sending: false, outcome: previous });
          this.toasts.error(apiErrorMessage(failure as ApiFailure));
        },
      });
    // A route that answered at once has closed its subscription already.
    if (!sending.closed) this.inflight.set(tabId, sending);
  }

  private async sendFinished(send: SendUnderWay, result: SendResult): Promise<void> {
    const { tabId, draft, scripts, sent, local, report, current } = send;
    const outcome: SendOutcome = result.data;
    if (scripts.test.length > 0 && outcome.response) {
      const test = await this.scripts.run({
        phase: 'test',
        scripts: scripts.test,
        requestName: draft.name,
        request: sent,
        local,
        // Read again: the pre-request phase may have changed them.
        ...this.scriptVars(),
        response: scriptResponse(outcome.response),
      });
      report.logs.push(...test.logs);
      report.errors.push(...test.errors);
      report.tests.push(...test.tests);
      await this.applyScriptWrites(test.writes, report.logs);
    }
    const hasScripts = scripts.pre.length > 0 || scripts.test.length > 0;
    if (current()) this.setRun(tabId, { sending: false, outcome, scripts: hasScripts ? report : null });
    if (outcome.usage) this._usage.set(outcome.usage);
    if (this._historyLoaded()) this.loadHistory();
  }

  /** Stops the tab's send: its result is no longer awaited and the previous outcome shows again. */
  cancel(tabId: number): void {
    const run = this._runs().get(tabId);
    if (!run?.sending) return;
    this.inflight.get(tabId)?.unsubscribe();
    this.inflight.delete(tabId);
    this.setRun(tabId, { sending: false, outcome: run.outcome });
    this.toasts.ok('Request cancelled.');
  }

  /** The item's scripts by phase, the collection's before the request's. */
  scriptsFor(item: Pick<ItemDetail, 'collection_id'> & Partial<Pick<ItemDetail, 'request'>>): PhaseScripts {
    return scriptsFor(item, this._collections());
  }

  /** The environment's and the globals' values that scripts read, as they are now. */
  scriptVars(): ScriptVars {
    return scriptVars(this._resolved(), this.activeEnv());
  }

  /** The copy of a request that scripts receive. */
  toScriptRequest(request: ClientRequest): ScriptRequest {
    return toScriptRequest(request);
  }

  /**
   * Saves what scripts wrote, one call per scope (environment, then globals), and appends
   * what happened to `logs`; then reads the resolved values again. Never fails: a failed save
   * becomes an error line and the other scope is still saved.
   */
  async applyScriptWrites(writes: readonly ScriptWrite[], logs: ScriptLog[]): Promise<void> {
    if (writes.length === 0) return;
    const workspaceId = this._workspaceId();
    const environmentId = this._activeEnvId();
    for (const { scope, set, unset } of foldWrites(writes)) {
      try {
        const { data } = await firstValueFrom(
          this.environmentsApi.scriptValues(workspaceId, scope === 'environment' ? environmentId : null, set, unset),
        );
        if (data.skipped?.length) logs.push(clientLog('warn', skippedText(scope, data.skipped)));
        if (data.added?.length) logs.push(clientLog('info', addedText(scope, data.added)));
      } catch (failure) {
        logs.push(clientLog('error', apiErrorMessage(failure as ApiFailure)));
      }
    }
    await this.refreshResolved(true);
  }

  /** The files chosen for the tab's slots, by part name. */
  private tabFiles(tabId: number): Map<string, File> {
    const prefix = `${tabId}:`;
    const out = new Map<string, File>();
    for (const [key, file] of this._files()) if (key.startsWith(prefix)) out.set(key.slice(prefix.length), file);
    return out;
  }

  /** Asks for a name and keeps the shown response as an example of the saved request. */
  async saveExample(itemId: number, response: SendResponse): Promise<void> {
    const suggested = response.status < 300 ? 'Success' : `${response.status} ${response.status_text}`.trim();
    const name = await this.dialogs.prompt({
      title: 'Save as example',
      label: 'Example name',
      value: suggested,
      confirmText: 'Save example',
    });
    if (name === null) return;
    this.collectionsApi
      .createExample({
        item_id: itemId,
        name,
        status: response.status,
        content_type: response.content_type ?? '',
        headers: response.headers,
        body: response.body ?? '',
      })
      .subscribe({
        next: ({ data }) => {
          // Examples are not in the snapshot: the tab stays as clean as it was.
          this.patchTab(itemId, (t) => (t.draft ? { ...t, draft: { ...t.draft, examples: [...(t.draft.examples ?? []), data] } } : t));
          this.toasts.ok(`Example "${data.name}" saved. It shows in the request's Docs.`);
        },
        error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
      });
  }

  /** Deletes an example at once, without a question. */
  deleteExample(itemId: number, exampleId: number): void {
    this.collectionsApi.deleteExample(exampleId).subscribe({
      next: () =>
        this.patchTab(itemId, (t) =>
          t.draft ? { ...t, draft: { ...t.draft, examples: (t.draft.examples ?? []).filter((e) => e.id !== exampleId) } } : t,
        ),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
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

  /**
   * Opens a dialog whose code loads with its first opening, so the workbench page carries none
   * of it; nothing opens when the workbench ended while it loaded.
   */
  private async openDialog<R = unknown, D = unknown, C = unknown>(
    load: () => Promise<ComponentType<C>>,
    config: DialogConfig<D, DialogRef<R, C>>,
  ): Promise<DialogRef<R, C> | null> {
    const component = await load();
    return this.ended ? null : this.dialog.open<R, D, C>(component, config);
  }

  /** Shows the snippets of a tab's request as it stands; nothing for a folder or a loading tab. */
  async openCode(tabId: number): Promise<void> {
    const draft = this._tabs().find(sameTab(tabId))?.draft;
    if (!draft?.request) return;
    const data: CodeDialogData = { name: draft.name, request: draft.request };
    await this.openDialog(() => import('../snippets/code-dialog').then((m) => m.CodeDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'cd-title',
    });
  }

  async openCollectionSettings(collectionId: number, tab: CollectionSettingsTab = 'general'): Promise<void> {
    const data: CollectionSettingsData = {
      id: collectionId,
      tab,
      workspaceId: this._workspaceId(),
      environmentId: this._activeEnvId(),
      canEdit: this._canEdit(),
      saved: (c) =>
        this._collections.update((list) =>
          list.map((x) => (x.id === c.id ? { ...x, name: c.name, version: c.version, scripts: c.scripts ?? null } : x)),
        ),
    };
    await this.openDialog(() => import('../collection-settings/collection-settings').then((m) => m.CollectionSettingsComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      ariaLabelledBy: 'cs-title',
    });
  }

  async openMock(collectionId: number, name: string): Promise<void> {
    const data: MockDialogData = {
      collectionId,
      name,
      workspaceId: this._workspaceId(),
      canEdit: this._canEdit(),
      environmentCreated: () => this.loadEnvironments(),
    };
    await this.openDialog(() => import('../collection-tools/mock-dialog').then((m) => m.MockDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'md-title',
    });
  }

  async openPull(collectionId: number, name: string): Promise<void> {
    const data: PullDialogData = { collectionId, name, pulled: () => this.reload() };
    await this.openDialog(() => import('../collection-tools/pull-dialog').then((m) => m.PullDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'pd-title',
    });
  }

  /** After a fork into another workspace the page goes there; into this one, the tree reloads. */
  async openFork(collectionId: number, name: string): Promise<void> {
    const data: ForkDialogData = { collectionId, name };
    const ref = await this.openDialog<ForkResult>(() => import('../collection-tools/fork-dialog').then((m) => m.ForkDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'fd-title',
    });
    ref?.closed.subscribe((result) => {
      if (!result) return;
      if (result.workspace_id === this._workspaceId()) this.reload();
      else void this.router.navigate(['/w', result.workspace_id]);
    });
  }

  /** True when the collection is a fork of another (it can pull updates). */
  isFork(collectionId: number): boolean {
    return (this._collections().find((c) => c.id === collectionId)?.forked_from_id ?? null) !== null;
  }

  /** Switches the sidebar; the history loads the first time it is shown. */
  showSidebar(view: SidebarView): void {
    this._sidebar.set(view);
    if (view === 'history' && !this._historyLoaded()) this.loadHistory();
  }

  /** Lists the environments; an answer for an earlier workspace is dropped. */
  loadEnvironments(): void {
    const workspaceId = this._workspaceId();
    const seq = ++this.envSeq;
    this.environmentsApi.list(workspaceId).subscribe({
      next: ({ data }) => {
        if (workspaceId !== this._workspaceId() || seq !== this.envSeq) return;
        this._envs.set(data.environments);
        this._globalsId.set(data.globals_id ?? null);
        this._activeEnvId.set(data.active_environment_id ?? null);
        this._envsLoaded.set(true);
        void this.refreshResolved();
      },
      error: (failure: ApiFailure) => {
        if (workspaceId === this._workspaceId()) this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /**
   * Replaces the resolved list for the active environment; a failure empties it, unless
   * `keepOnFailure`. An answer for another workspace or environment than the current one, or
   * older than the newest question, is dropped. Settles once the answer is in.
   */
  refreshResolved(keepOnFailure = false): Promise<void> {
    const workspaceId = this._workspaceId();
    const environmentId = this._activeEnvId();
    const seq = ++this.resolveSeq;
    const current = () => workspaceId === this._workspaceId() && environmentId === this._activeEnvId() && seq === this.resolveSeq;
    return new Promise((settled) =>
      this.environmentsApi.resolved(workspaceId, environmentId).subscribe({
        next: ({ data }) => {
          if (current()) this._resolved.set(data.variables ?? []);
          settled();
        },
        error: () => {
          if (current() && !keepOnFailure) this._resolved.set([]);
          settled();
        },
      }),
    );
  }

  /** Makes an environment active (null: none) at once; a refused choice puts the previous one back. */
  selectEnvironment(id: number | null): void {
    const workspaceId = this._workspaceId();
    const previous = this._activeEnvId();
    this._activeEnvId.set(id);
    void this.refreshResolved();
    this.environmentsApi.select(workspaceId, id).subscribe({
      error: (failure: ApiFailure) => {
        if (workspaceId !== this._workspaceId()) return;
        if (this._activeEnvId() === id) {
          this._activeEnvId.set(previous);
          void this.refreshResolved();
        }
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /** Opens the environments dialog on an environment, else the active one, else the globals. */
  async openEnvironments(envId?: number | null): Promise<void> {
    const data: EnvironmentDialogData = {
      workspaceId: this._workspaceId(),
      canEdit: this._canEdit(),
      envId: envId ?? this._activeEnvId() ?? this._globalsId(),
      activeEnvId: () => this._activeEnvId(),
      select: (id) => this.selectEnvironment(id),
      changed: () => this.loadEnvironments(),
    };
    await this.openDialog(() => import('../environments/environment-dialog').then((m) => m.EnvironmentDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      disableClose: true,
      ariaLabelledBy: 'ed-title',
    });
  }

  /** Opens the Import dialog; an import reloads the tree and the environments, a cURL command opens as a scratch tab. */
  async openImport(): Promise<void> {
    const data: ImportDialogData = {
      workspaceId: this._workspaceId(),
      imported: () => {
        this.reload();
        this.loadEnvironments();
      },
      openRequest: (request, name) => this.newScratch(request, name),
    };
    await this.openDialog(() => import('../import/import-dialog').then((m) => m.ImportDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      ariaLabelledBy: 'im-title',
    });
  }

  /** Opens the runner on a collection, or on one of its folders; only its close button closes it. */
  async openRunner(collectionId: number, folderId: number | null, title: string): Promise<void> {
    const data: RunnerDialogData = { collectionId, folderId, title, store: this };
    await this.openDialog(() => import('../runner/runner').then((m) => m.RunnerComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      disableClose: true,
      ariaLabelledBy: 'rn-title',
    });
  }

  /** Takes the day's send counter from a send made outside the tabs (the runner). */
  takeUsage(usage: SendUsage): void {
    this._usage.set(usage);
  }

  /** Loads the first page of the user's history of this workspace. */
  loadHistory(): void {
    const workspaceId = this._workspaceId();
    const seq = ++this.historySeq;
    this.historyApi.list(workspaceId).subscribe({
      next: ({ data }) => {
        if (workspaceId !== this._workspaceId() || seq !== this.historySeq) return;
        this._history.set(data.index ?? []);
        this._historyLoaded.set(true);
      },
      error: (failure: ApiFailure) => {
        if (workspaceId === this._workspaceId()) this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /** Reopens an entry in a new scratch tab, with its stored response as a finished run. */
  openHistory(entry: HistoryEntry): void {
    const workspaceId = this._workspaceId();
    this.historyApi.detail(entry.id).subscribe({
      next: ({ data }) => {
        if (workspaceId !== this._workspaceId()) return;
        const id = this.newScratch(data.request ?? newRequest(data.method), historyTabName(data));
        this.setRun(id, historyRun(data, this._usage()));
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  /** Asks, then removes every entry the user sent in this workspace. */
  async clearHistory(): Promise<void> {
    const workspaceId = this._workspaceId();
    const yes = await this.dialogs.ask({
      title: 'Clear your history?',
      message: 'Every request you sent in this workspace is removed from your history. Teammates are not affected.',
      confirmText: 'Clear history',
      danger: true,
    });
    if (!yes) return;
    this.historyApi.clear(workspaceId).subscribe({
      next: () => {
        if (workspaceId === this._workspaceId()) this._history.set([]);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  private changed(e: ChangeEvent): void {
    if (e.workspaceId !== this._workspaceId()) return;
    const by = typeof e.by?.name === 'string' && e.by.name !== '' ? e.by.name : 'A teammate';
    if (e.kind === 'environment') {
      this.loadEnvironments();
      return;
    }
    if (e.kind !== 'collection' && e.kind !== 'item') return;
    if (this.reloadTimer !== null) clearTimeout(this.reloadTimer);
    this.reloadTimer = setTimeout(() => {
      this.reloadTimer = null;
      this.reload();
    }, RELOAD_DELAY_MS);
    if (e.kind !== 'item' || typeof e.id !== 'number') return;
    const tab = this._tabs().find(sameTab(e.id));
    if (!tab?.draft) return;
    if (e.action === 'deleted') {
      this.toasts.error(`${by} deleted "${e.name ?? tab.draft.name}".`);
    } else if (e.action === 'updated' && (e.version ?? 0) > tab.draft.version) {
      if (this.isDirty(tab)) this.setRemote(tab.id, { by, version: e.version ?? 0 });
      else this.loadLatest(tab.id, by);
    }
  }

  /** The entry of `items` takes a saved item's name, method and version. */
  private takeItem(item: ItemDetail): void {
    this._items.update((items) =>
      items.map((i) => (i.id === item.id ? { ...i, name: item.name, method: item.method, version: item.version } : i)),
    );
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

  /** Closes tabs without a question: their sends stop and their runs, notices and files go. */
  private dropTabs(ids: ReadonlySet<number>): void {
    if (ids.size === 0) return;
    this._tabs.update((tabs) => tabs.filter((t) => !ids.has(t.id)));
    for (const id of ids) {
      this.inflight.get(id)?.unsubscribe();
      this.inflight.delete(id);
    }
    const runs = new Map(this._runs());
    const remote = new Map(this._remote());
    for (const id of ids) {
      runs.delete(id);
      remote.delete(id);
    }
    this._runs.set(runs);
    this._remote.set(remote);
    this._files.set(new Map([...this._files()].filter(([key]) => !ids.has(Number(key.slice(0, key.indexOf(':')))))));
  }
}
