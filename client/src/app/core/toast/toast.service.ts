import { Injectable, signal } from '@angular/core';

/** A short message in the lower right corner. */
export interface Toast {
  id: number;
  text: string;
  kind: 'ok' | 'error';
}

const TOAST_LIFE_MS = 4500;

/** The toasts on screen, oldest first; each removes itself after 4500 ms. */
@Injectable({ providedIn: 'root' })
export class ToastService {
  private seq = 0;
  private readonly _toasts = signal<Toast[]>([]);
  readonly toasts = this._toasts.asReadonly();

  ok(text: string): void {
    this.show(text, 'ok');
  }

  error(text: string): void {
    this.show(text, 'error');
  }

  /** Removes the toast `id`; an id no longer shown changes nothing. */
  dismiss(id: number): void {
    this._toasts.update((list) => list.filter((t) => t.id !== id));
  }

  private show(text: string, kind: Toast['kind']): void {
    const id = ++this.seq;
    this._toasts.update((list) => [...list, { id, text, kind }]);
    setTimeout(() => this.dismiss(id), TOAST_LIFE_MS);
  }
}
