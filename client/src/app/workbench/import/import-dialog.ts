import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, inject, signal } from '@angular/core';
import { type Observable, Subscription } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure, ApiReply } from '../../core/api/api-types';
import { ToastService } from '../../core/toast/toast.service';
import type { ClientRequest } from '../../core/model/request';
import { EnvironmentService } from '../environments/environment.service';
import { TransferService } from '../transfer/transfer.service';
import { CURL_OPENED, IMPORT_FILE_TOO_LARGE, environmentImported, importKind } from './import-kind';
import { MAX_IMPORT_FILE } from '../../core/limits';

/** What the workbench hands to the Import dialog. */
export interface ImportDialogData {
  workspaceId: number;
  /** Called after a successful import: the workbench reloads its collections and environments. */
  imported: () => void;
  /** Opens a request as a new unsaved tab with the given name. */
  openRequest: (request: ClientRequest, name: string) => void;
}

/**
 * The Import dialog: one dropped or chosen file, or pasted text, as a cURL command (a new
 * unsaved tab, nothing sent anywhere), an environment file (stored as a new environment), or
 * a document for the backend to import. A refusal keeps the dialog open with what it holds.
 */
@Component({
  selector: 'app-import-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './import-dialog.html',
})
export class ImportDialogComponent {
  private readonly data = inject<ImportDialogData>(DIALOG_DATA);
  private readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly transfer = inject(TransferService);
  private readonly environments = inject(EnvironmentService);
  private readonly toasts = inject(ToastService);

  protected readonly text = signal('');
  protected readonly busy = signal(false);
  protected readonly dragging = signal(false);
  protected readonly placeholder =
    'curl -X POST https://api.example.com/items -H "Content-Type: application/json" -d \'{"name": "Pen"}\'\n…or the JSON of a collection, or an OpenAPI file (JSON or YAML)';
  private call: Subscription | null = null;
  private closed = false;

  constructor() {
    inject(DestroyRef).onDestroy(() => {
      this.closed = true;
      this.call?.unsubscribe();
    });
  }

  protected onInput(event: Event): void {
    this.text.set((event.target as HTMLTextAreaElement).value);
  }

  protected chosen(event: Event): void {
    const input = event.target as HTMLInputElement;
    const file = input.files?.[0] ?? null;
    // Cleared at once, so that the same file can be chosen again.
    input.value = '';
    if (file) void this.takeFile(file);
  }

  protected dragOver(event: DragEvent): void {
    event.preventDefault();
    this.dragging.set(true);
  }

  protected dragLeave(): void {
    this.dragging.set(false);
  }

  protected dropped(event: DragEvent): void {
    event.preventDefault();
    this.dragging.set(false);
    const file = event.dataTransfer?.files?.[0];
    if (file) void this.takeFile(file);
  }

  protected submit(): void {
    if (this.busy() || this.text().trim() === '') return;
    this.handle(this.text());
  }

  protected close(): void {
    this.ref.close();
  }

  private async takeFile(file: File): Promise<void> {
    if (file.size > MAX_IMPORT_FILE) {
      this.toasts.error(IMPORT_FILE_TOO_LARGE);
      return;
    }
    let content: string;
    try {
      content = await file.text();
    } catch {
      this.toasts.error('Could not read the file.');
      return;
    }
    if (!this.closed) this.handle(content);
  }

  private handle(input: string): void {
    if (this.busy()) return;
    const found = importKind(input);
    switch (found.kind) {
      case 'refused':
        this.toasts.error(found.message);
        return;
      case 'curl':
        this.data.openRequest(found.request, found.tabName);
        this.toasts.ok(CURL_OPENED);
        this.ref.close();
        return;
      case 'yaml':
        this.finish(this.transfer.importText(this.data.workspaceId, found.text), (reply) => reply.message || 'Imported.');
        return;
      case 'data':
        this.finish(this.transfer.importData(this.data.workspaceId, found.data), (reply) => reply.message || 'Imported.');
        return;
      case 'environment': {
        const { name, variables } = found.environment;
        this.finish(this.environments.create(this.data.workspaceId, name, variables), ({ data }) =>
          environmentImported(data.name, data.variables?.length ?? variables.length),
        );
        return;
      }
    }
  }

  private finish<T>(call: Observable<ApiReply<T>>, success: (reply: ApiReply<T>) => string): void {
    this.busy.set(true);
    this.call = call.subscribe({
      next: (reply) => {
        this.busy.set(false);
        this.toasts.ok(success(reply));
        this.data.imported();
        this.ref.close();
      },
      error: (failure: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }
}
