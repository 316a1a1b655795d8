import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { ToastService } from './toast.service';

/** Shows every toast of the page, signed in or not. */
@Component({
  selector: 'app-toast-host',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="vl-toasts" aria-live="polite">
      @for (t of toasts.toasts(); track t.id) {
        <div class="vl-toast" [class.vl-toast-ok]="t.kind === 'ok'" [class.vl-toast-error]="t.kind === 'error'">
          <span class="vl-toast-text">{{ t.text }}</span>
          <button type="button" class="vl-toast-close" aria-label="Dismiss" (click)="toasts.dismiss(t.id)">×</button>
        </div>
      }
    </div>
  `,
})
export class ToastHostComponent {
  protected readonly toasts = inject(ToastService);
}
