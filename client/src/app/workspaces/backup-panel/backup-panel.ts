import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { DialogService } from '../../core/dialog/dialog.service';
import { downloadJson } from '../../core/download';
import { ToastService } from '../../core/toast/toast.service';
import { TransferService } from '../../workbench/transfer/transfer.service';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import { backupFileName } from './backup-date';

/**
 * The Settings section's Backup & restore: the workspace as one backup file without secret
 * values, and a backup added back next to what the workspace holds. One restore at a time:
 * from the file choice until the backend answers, another choice does nothing.
 */
@Component({
  selector: 'app-backup-panel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './backup-panel.html',
  host: { class: 'ui-panels' },
})
export class BackupPanelComponent {
  protected readonly ws = inject(OpenWorkspace);
  private readonly transfer = inject(TransferService);
  private readonly dialogs = inject(DialogService);
  private readonly toasts = inject(ToastService);

  protected readonly restoring = signal(false);

  protected download(): void {
    const workspace = this.ws.detail()?.workspace;
    if (!workspace) return;
    this.ws.runQuiet(
      this.transfer.exportWorkspace(this.ws.id()),
      ({ data }) => {
        downloadJson(data, backupFileName(workspace.name));
        this.toasts.ok('Backup downloaded. Secret values are not in it.');
      },
      (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    );
  }

  protected async restore(input: HTMLInputElement): Promise<void> {
    const file = input.files?.[0];
    input.value = '';
    if (!file || this.restoring() || this.ws.busy()) return;
    this.restoring.set(true);
    try {
      await this.restoreFile(file);
    } finally {
      this.restoring.set(false);
    }
  }

  private async restoreFile(file: File): Promise<void> {
    let data: unknown;
    try {
      data = JSON.parse(await file.text());
    } catch {
      this.toasts.error('That file is not JSON.');
      return;
    }
    const yes = await this.dialogs.ask({
      title: 'Restore this backup here?',
      message: 'Its collections and environments are added next to what is already in this workspace. Nothing is deleted.',
      confirmText: 'Restore',
    });
    if (!yes) return;
    await new Promise<void>((settled) => {
      const started = this.ws.runQuiet(
        this.transfer.importData(this.ws.id(), data),
        ({ message }) => {
          this.toasts.ok(message || 'Restored.');
          settled();
        },
        (failure: ApiFailure) => {
          this.toasts.error(apiErrorMessage(failure));
          settled();
        },
      );
      if (!started) settled();
    });
  }
}
