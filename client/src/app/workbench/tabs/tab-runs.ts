/**
 * Each open tab's last run: sending the tab's request through the workbench's request
 * pipeline, cancelling it, and reopening a history entry as a scratch tab with its stored
 * exchange as a finished run. The previous outcome stays shown while a new one is on its
 * way; a run that is no longer the tab's (cancelled, the tab closed, or replaced) never
 * overwrites what the tab shows. A closing tab's send stops and its run goes.
 *
 * One per workbench, on the page's single thread.
 */
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { newRequest } from '../../core/model/request';
import { ToastService } from '../../core/toast/toast.service';
import type { TabRun } from '../sending/records';
import { type RunEnd, runRequest } from '../sending/request-run';
import { BodyFiles } from './body-files';
import { historyRun, historyTabName } from '../history/history-reopen';
import { HistoryState } from '../history/history-state';
import type { HistoryEntry } from '../history/history-types';
import { WorkspaceRunPort } from '../state/run-port';
import { TabsState } from './tabs-state';
import { WorkspaceScope } from '../state/workspace-scope';

@Injectable()
export class TabRuns {
  private readonly tabs = inject(TabsState);
  private readonly files = inject(BodyFiles);
  private readonly history = inject(HistoryState);
  private readonly port = inject(WorkspaceRunPort);
  private readonly scope = inject(WorkspaceScope);
  private readonly toasts = inject(ToastService);

  private readonly _runs = signal<ReadonlyMap<number, TabRun>>(new Map());
  /** Tab id → the state and outcome of its last send. */
  readonly runs = this._runs.asReadonly();
  /** The shown tab's run; null for none. */
  readonly activeRun = computed(() => this._runs().get(this.tabs.activeId() ?? 0) ?? null);
  /** Tab id → what stops its send under way. */
  private readonly inflight = new Map<number, AbortController>();
  /** An unsaved tab's id → the saved request's id it took, for sends that end after the save. */
  private readonly savedIds = new Map<number, number>();

  constructor() {
    const closed = this.tabs.closed.subscribe((ids) => this.drop(ids));
    const saved = this.tabs.savedAs.subscribe(({ from, to }) => this.move(from, to));
    inject(DestroyRef).onDestroy(() => {
      closed.unsubscribe();
      saved.unsubscribe();
      for (const stop of this.inflight.values()) stop.abort();
      this.inflight.clear();
    });
  }

  /** Replaces a tab's run. */
  setRun(tabId: number, run: TabRun): void {
    this._runs.set(new Map(this._runs()).set(tabId, run));
  }

  /**
   * Sends the tab's request: pre-request scripts, the route, post-response scripts, then the
   * tab's run. A tab without a request, or one already sending, is left alone, and an empty
   * address is refused.
   */
  send(tabId: number): void {
    const draft = this.tabs.tab(tabId)?.draft;
    const request = draft?.request;
    if (!draft || !request || this._runs().get(tabId)?.sending) return;
    if (request.url.trim() === '') {
      this.toasts.error('Enter a URL first.');
      return;
    }
    const run: TabRun = { sending: true, outcome: this._runs().get(tabId)?.outcome ?? null };
    this.setRun(tabId, run);
    const stop = new AbortController();
    this.inflight.set(tabId, stop);
    const running = runRequest(this.port, {
      item: { collection_id: draft.collection_id, request },
      itemId: tabId > 0 ? tabId : null,
      requestName: draft.name,
      files: this.files.tabFiles(tabId),
      local: {},
      signal: stop.signal,
    });
    void running.then((end) => this.finished(tabId, run, stop, end));
  }

  /** Stops the tab's send: its result is no longer awaited and the previous outcome shows again. */
  cancel(tabId: number): void {
    const run = this._runs().get(tabId);
    if (!run?.sending) return;
    this.inflight.get(tabId)?.abort();
    this.inflight.delete(tabId);
    this.setRun(tabId, { sending: false, outcome: run.outcome });
    this.toasts.ok('Request cancelled.');
  }

  /** Reopens an entry in a new scratch tab, with its stored response as a finished run. */
  openHistory(entry: HistoryEntry): void {
    const workspaceId = this.scope.workspaceId();
    this.history.detail(entry.id).subscribe({
      next: ({ data }) => {
        if (!this.scope.shows(workspaceId)) return;
        const id = this.tabs.newScratch(data.request ?? newRequest(data.method), historyTabName(data), 'history');
        this.setRun(id, historyRun(data, this.history.usage()));
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  /** Shows how a send ended, while its run is still the tab's; a finished send refreshes a shown history. */
  private finished(sentFrom: number, run: TabRun, stop: AbortController, end: RunEnd): void {
    const tabId = this.savedIds.get(sentFrom) ?? sentFrom;
    if (this.inflight.get(tabId) === stop) this.inflight.delete(tabId);
    const current = this._runs().get(tabId) === run;
    switch (end.kind) {
      case 'dropped':
        return;
      case 'skipped':
        if (!current) return;
        this.setRun(tabId, { sending: false, outcome: run.outcome, scripts: end.report });
        this.toasts.ok('The pre-request script skipped this request.');
        return;
      case 'refused':
        if (current) this.setRun(tabId, { sending: false, outcome: run.outcome });
        this.toasts.error(apiErrorMessage(end.failure as ApiFailure));
        return;
      case 'answered':
        if (current) this.setRun(tabId, { sending: false, outcome: end.outcome, scripts: end.scripted ? end.report : null });
        if (end.outcome.history_error) this.toasts.error(end.outcome.history_error);
        this.history.sendFinished();
    }
  }

  /** A tab saved under a new id keeps its run, and a send under way now belongs to the new id. */
  private move(from: number, to: number): void {
    const runs = new Map(this._runs());
    const run = runs.get(from);
    runs.delete(from);
    if (run) runs.set(to, run);
    this._runs.set(runs);
    const stop = this.inflight.get(from);
    this.inflight.delete(from);
    if (stop) this.inflight.set(to, stop);
    this.savedIds.set(from, to);
  }

  /** Closed tabs: their sends stop and their runs go. */
  private drop(ids: ReadonlySet<number>): void {
    const runs = new Map(this._runs());
    for (const id of ids) {
      this.inflight.get(id)?.abort();
      this.inflight.delete(id);
      runs.delete(id);
    }
    this._runs.set(runs);
  }
}
