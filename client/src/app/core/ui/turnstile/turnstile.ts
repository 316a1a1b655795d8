import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  afterNextRender,
  inject,
  output,
  signal,
  viewChild,
} from '@angular/core';
import { APP_SETTINGS } from '../../settings';
import { loadCaptchaScript } from './captcha-script';

/** The captcha widget: emits fresh tokens, and "" whenever the page holds no valid one. */
@Component({
  selector: 'app-turnstile',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div #box class="min-h-[65px]"></div>
    @if (failed()) {
      <p class="text-sm text-er m-0">Could not load the human check. Refresh the page and try again.</p>
    }
  `,
})
export class TurnstileComponent {
  private readonly settings = inject(APP_SETTINGS);
  readonly token = output<string>();
  private readonly box = viewChild.required<ElementRef<HTMLElement>>('box');
  private widgetId: string | null = null;
  private destroyed = false;
  protected readonly failed = signal(false);

  constructor() {
    afterNextRender(() => void this.show());
    inject(DestroyRef).onDestroy(() => {
      this.destroyed = true;
      if (this.widgetId !== null) window.turnstile?.remove(this.widgetId);
    });
  }

  /** Forgets the token at once, then asks the service for a new check. */
  reset(): void {
    this.token.emit('');
    if (this.widgetId !== null && window.turnstile) window.turnstile.reset(this.widgetId);
  }

  private async show(): Promise<void> {
    try {
      await loadCaptchaScript(this.settings.captchaScriptUrl);
      if (this.destroyed) return;
      const api = window.turnstile;
      if (!api) throw new Error('Turnstile failed to load');
      this.widgetId = api.render(this.box().nativeElement, {
        sitekey: this.settings.turnstileSiteKey,
        theme: document.documentElement.classList.contains('vl-light') ? 'light' : 'dark',
        callback: (token) => this.token.emit(token),
        'expired-callback': () => this.token.emit(''),
        'error-callback': () => this.token.emit(''),
      });
      if (this.widgetId === null || this.widgetId === undefined) throw new Error('Turnstile did not render');
    } catch {
      this.widgetId = null;
      if (!this.destroyed) this.failed.set(true);
    }
  }
}
