import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, ElementRef, afterNextRender, inject, signal, viewChild } from '@angular/core';
import type { PromptOptions } from './dialog-types';
import { MAX_COLLECTION_NAME } from '../limits';

/** Asks for one line of text; closes with the trimmed text, never with an empty one. */
@Component({
  selector: 'app-prompt',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <form class="vl-dialog" (submit)="$event.preventDefault(); submit()">
      <h2 id="vl-prompt-title" class="vl-dialog-title">{{ data.title }}</h2>
      <label class="vl-label">
        {{ data.label }}
        <input
          #field
          class="vl-input"
          type="text"
          autocomplete="off"
          [attr.maxlength]="maxName"
          [value]="text()"
          (input)="onInput($event)"
        />
      </label>
      <div class="vl-dialog-actions vl-dialog-actions-tight">
        <button type="button" class="vl-dialog-cancel" (click)="ref.close(null)">Cancel</button>
        <button type="submit" class="vl-dialog-confirm vl-dialog-submit" [disabled]="!text().trim()">{{ data.confirmText }}</button>
      </div>
    </form>
  `,
})
export class PromptComponent {
  protected readonly data = inject<PromptOptions>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<string | null>>(DialogRef);
  protected readonly text = signal(this.data.value);
  protected readonly maxName = MAX_COLLECTION_NAME;
  private readonly field = viewChild.required<ElementRef<HTMLInputElement>>('field');

  constructor() {
    afterNextRender(() => {
      const input = this.field().nativeElement;
      input.focus();
      input.select();
    });
  }

  protected onInput(event: Event): void {
    this.text.set((event.target as HTMLInputElement).value);
  }

  protected submit(): void {
    const value = this.text().trim();
    if (value) this.ref.close(value);
  }
}
