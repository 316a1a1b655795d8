import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { copyText } from '../../core/copy-text';
import { ToastService } from '../../core/toast/toast.service';
import { normalizeAuth } from '../../core/model/auth';
import type { ClientRequest } from '../../core/model/request';
import { SNIPPET_TARGETS, type SnippetTarget, generateSnippet } from '../../core/snippets/snippet';

/** What the workbench hands to the code dialog: the tab's name and its draft request. */
export interface CodeDialogData {
  name: string;
  request: ClientRequest;
}

/**
 * The snippets of one tab's request, one target at a time, with a Copy button. Always opens on
 * cURL; the choice lives only while the dialog is open. The request's own authorisation is
 * used as it stands, so "inherit" adds nothing here.
 */
@Component({
  selector: 'app-code-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './code-dialog.html',
})
export class CodeDialogComponent {
  protected readonly data = inject<CodeDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly toasts = inject(ToastService);

  protected readonly targets = SNIPPET_TARGETS;
  protected readonly target = signal<SnippetTarget>('curl');
  private readonly request: ClientRequest = { ...this.data.request, auth: normalizeAuth(this.data.request.auth) };
  protected readonly code = computed(() => generateSnippet(this.target(), this.request));

  protected async copy(): Promise<void> {
    if (await copyText(this.code())) this.toasts.ok('Copied.');
    else this.toasts.error('Copy is blocked by the browser.');
  }
}
