import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ApiService } from '../../core/api/api.service';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { ToastService } from '../../core/toast/toast.service';
import type { PullComparison } from './collection-tools-types';
import { pullChanges } from './collection-tools';

/** What the workbench hands to the pull dialog. */
export interface PullDialogData {
  collectionId: number;
  name: string;
  /** Called after a successful update. */
  pulled: () => void;
}

/** A fork compared with its original, and the update that replaces the copy with the original. */
@Component({
  selector: 'app-pull-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './pull-dialog.html',
})
export class PullDialogComponent {
  protected readonly data = inject<PullDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly api = inject(ApiService);
  private readonly toasts = inject(ToastService);

  protected readonly comparison = signal<PullComparison | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly offered = computed(() => {
    const c = this.comparison();
    return c !== null && this.error() === null && pullChanges(c);
  });

  protected readonly groups = computed(() => {
    const diff = this.comparison()?.diff;
    if (!diff) return [];
    return [
      { label: 'New in the original', list: diff.added, tone: 'pd-added' },
      { label: 'Changed', list: diff.changed, tone: 'pd-changed' },
      { label: 'Removed from the original', list: diff.removed, tone: 'pd-removed' },
    ];
  });

  constructor() {
    this.api.post('collection_pull_data', { collection_id: this.data.collectionId }).subscribe({
      next: ({ data }) => this.comparison.set(data),
      error: (failure: ApiFailure) => this.error.set(apiErrorMessage(failure)),
    });
  }

  protected update(): void {
    if (!this.offered() || this.busy()) return;
    this.busy.set(true);
    this.api.post('collection_pull', { collection_id: this.data.collectionId }).subscribe({
      next: ({ message }) => {
        this.toasts.ok(message || 'Updated from the original.');
        this.data.pulled();
        this.ref.close();
      },
      error: (failure: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }
}
