/**
 * The user's history of the workspace and the day's send counter: the first page of entries
 * (read when the sidebar first shows it, and again after each send of a tab while it is
 * loaded), clearing it after a question, an entry's stored exchange, and the counter every
 * send reports. The one caller of the history actions.
 *
 * One per workbench, on the page's single thread. A list for another workspace than the one
 * shown, or older than the newest question, is dropped.
 */
import { Injectable, inject, signal } from '@angular/core';
import type { Observable } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure, ApiReply } from '../../core/api/api-types';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import type { SendUsage } from '../sending/records';
import type { HistoryDetail, HistoryEntry } from './history-types';
import { HistoryService } from './history.service';
import { WorkspaceScope } from '../state/workspace-scope';

@Injectable()
export class HistoryState {
  private readonly historyApi = inject(HistoryService);
  private readonly scope = inject(WorkspaceScope);
  private readonly toasts = inject(ToastService);
  private readonly dialogs = inject(DialogService);

  private readonly _history = signal<HistoryEntry[]>([]);
  /** The first page of the user's entries, newest first. */
  readonly history = this._history.asReadonly();
  private readonly _historyLoaded = signal(false);
  /** The history list has arrived since the workspace was opened. */
  readonly historyLoaded = this._historyLoaded.asReadonly();
  private readonly _usage = signal<SendUsage | null>(null);
  /** The day's send counter, once known. */
  readonly usage = this._usage.asReadonly();
  private listSeq = 0;

  /** Forgets the entries of the workspace shown before. */
  clear(): void {
    this._history.set([]);
  }

  /** A workspace (re)opened: the counter is read again and the list counts as not loaded. */
  opened(): void {
    this.historyApi.usage().subscribe({ next: (reply) => this._usage.set(reply.data), error: () => undefined });
    this._historyLoaded.set(false);
  }

  /** Loads the first page of the user's history of this workspace. */
  loadHistory(): void {
    const workspaceId = this.scope.workspaceId();
    const seq = ++this.listSeq;
    this.historyApi.list(workspaceId).subscribe({
      next: ({ data }) => {
        if (!this.scope.shows(workspaceId) || seq !== this.listSeq) return;
        this._history.set(data.index ?? []);
        this._historyLoaded.set(true);
      },
      error: (failure: ApiFailure) => {
        if (this.scope.shows(workspaceId)) this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /** A tab's send finished: a loaded list reads its newest entries again. */
  sendFinished(): void {
    if (this._historyLoaded()) this.loadHistory();
  }

  /** Takes the day's send counter a send reported. */
  takeUsage(usage: SendUsage): void {
    this._usage.set(usage);
  }

  /** An entry with its stored request and response; one call when subscribed to. */
  detail(id: number): Observable<ApiReply<HistoryDetail>> {
    return this.historyApi.detail(id);
  }

  /** Asks, then removes every entry the user sent in this workspace. */
  async clearHistory(): Promise<void> {
    const workspaceId = this.scope.workspaceId();
    const yes = await this.dialogs.ask({
      title: 'Clear your history?',
      message: 'Every request you sent in this workspace is removed from your history. Teammates are not affected.',
      confirmText: 'Clear history',
      danger: true,
    });
    if (!yes) return;
    this.historyApi.clear(workspaceId).subscribe({
      next: () => {
        if (this.scope.shows(workspaceId)) this._history.set([]);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }
}
