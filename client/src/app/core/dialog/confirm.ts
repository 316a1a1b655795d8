import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import type { ConfirmOptions } from './dialog-types';

/** A yes/no question; closes with true only from the confirming button. */
@Component({
  selector: 'app-confirm',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="vl-dialog">
      <h2 id="vl-confirm-title" class="vl-dialog-title">{{ data.title }}</h2>
      <p id="vl-confirm-message" class="vl-dialog-message">{{ data.message }}</p>
      <div class="vl-dialog-actions">
        <button type="button" class="vl-dialog-cancel" (click)="ref.close(false)">Cancel</button>
        <button type="button" class="vl-dialog-confirm" [class.vl-dialog-danger]="data.danger" (click)="ref.close(true)">
          {{ data.confirmText }}
        </button>
      </div>
    </div>
  `,
})
export class ConfirmComponent {
  protected readonly data = inject<ConfirmOptions>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
}
