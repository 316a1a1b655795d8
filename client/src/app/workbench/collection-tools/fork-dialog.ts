import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { ToastService } from '../../core/toast/toast.service';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { WorkspaceSummary } from '../../core/workspace/workspace-types';
import type { ForkDialogData, ForkResult } from '../../core/dialog/fork-dialog';
import type { ForkFields } from '../transfer/transfer-types';
import { TransferService } from '../transfer/transfer.service';
import { firstTarget, forkTargets } from './collection-tools';
import { MAX_COLLECTION_NAME } from '../../core/limits';

/**
 * Copies a collection into a workspace where the user may edit, under a name of their choice.
 * Closes with the fork's reply, or with nothing when cancelled.
 */
@Component({
  selector: 'app-fork-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './fork-dialog.html',
})
export class ForkDialogComponent {
  protected readonly data = inject<ForkDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<ForkResult>>(DialogRef);
  private readonly workspaces = inject(WorkspaceService);
  private readonly transfer = inject(TransferService);
  private readonly toasts = inject(ToastService);

  protected readonly targets = signal<WorkspaceSummary[]>([]);
  protected readonly listed = signal(false);
  protected readonly target = signal<number | null>(null);
  protected readonly name = signal(`${this.data.name} (fork)`);
  protected readonly maxName = MAX_COLLECTION_NAME;
  protected readonly busy = signal(false);
  protected readonly fromPublic = 'token' in this.data;
  protected readonly ready = computed(() => !this.busy() && this.target() !== null && this.name().trim() !== '');

  constructor() {
    this.workspaces.refresh().subscribe({
      next: ({ data }) => {
        const targets = forkTargets(Array.isArray(data) ? data : []);
        this.targets.set(targets);
        this.target.set(firstTarget(targets));
        this.listed.set(true);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  protected text(event: Event): string {
    return (event.target as HTMLInputElement | HTMLSelectElement).value;
  }

  protected submit(event?: Event): void {
    event?.preventDefault();
    const workspaceId = this.target();
    if (!this.ready() || workspaceId === null) return;
    const source = 'token' in this.data ? { token: this.data.token } : { collection_id: this.data.collectionId };
    const fields: ForkFields = { ...source, workspace_id: workspaceId, name: this.name().trim() };
    this.busy.set(true);
    this.transfer.fork(fields).subscribe({
      next: ({ data, message }) => {
        this.toasts.ok(message || 'Forked.');
        this.ref.close(data);
      },
      error: (failure: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }
}
