import { Dialog } from '@angular/cdk/dialog';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ConfirmComponent } from './confirm';
import type { ConfirmOptions, PromptOptions } from './dialog-types';
import { PromptComponent } from './prompt';

/** Modal questions whose answers come back as promises that settle exactly once. */
@Injectable({ providedIn: 'root' })
export class DialogService {
  private readonly dialog = inject(Dialog);

  /** True only when the confirming button closed the dialog. */
  async ask(options: ConfirmOptions): Promise<boolean> {
    const ref = this.dialog.open<boolean>(ConfirmComponent, {
      data: options,
      backdropClass: 'vl-backdrop',
      role: 'alertdialog',
      ariaLabelledBy: 'vl-confirm-title',
      ariaDescribedBy: 'vl-confirm-message',
      autoFocus: 'first-tabbable',
    });
    return (await firstValueFrom(ref.closed)) === true;
  }

  /** The entered text, trimmed, or null when the dialog closed without it. */
  async prompt(options: PromptOptions): Promise<string | null> {
    const ref = this.dialog.open<string | null>(PromptComponent, {
      data: options,
      backdropClass: 'vl-backdrop',
      role: 'dialog',
      ariaLabelledBy: 'vl-prompt-title',
      autoFocus: false,
    });
    const value = await firstValueFrom(ref.closed);
    return typeof value === 'string' ? value : null;
  }
}
