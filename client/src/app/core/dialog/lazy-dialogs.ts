/**
 * Opens dialogs whose code loads with their first opening, so the page that offers them carries
 * none of it. The component whose dialogs they are provides it and ends it with itself: nothing
 * opens when that component ended while the code loaded.
 */
import { Dialog, type DialogConfig, type DialogRef } from '@angular/cdk/dialog';
import type { ComponentType } from '@angular/cdk/portal';
import { DestroyRef, Injectable, inject } from '@angular/core';

@Injectable()
export class LazyDialogs {
  private readonly dialog = inject(Dialog);
  private ended = false;

  constructor() {
    inject(DestroyRef).onDestroy(() => (this.ended = true));
  }

  /** Opens a dialog once its code has loaded; null when its host ended meanwhile. */
  async open<R = unknown, D = unknown, C = unknown>(
    load: () => Promise<ComponentType<C>>,
    config: DialogConfig<D, DialogRef<R, C>>,
  ): Promise<DialogRef<R, C> | null> {
    const component = await load();
    return this.ended ? null : this.dialog.open<R, D, C>(component, config);
  }
}
