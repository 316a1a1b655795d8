/**
 * The files chosen for the bodies of the open tabs, kept by tab and slot ("binary" for a
 * binary body, "file_<row index>" for a form-data row). A file is no part of a draft (it is
 * never saved with the request), so it lives here: a closing tab's files go, and those of an
 * unsaved tab that became a saved request follow it to the new id.
 *
 * One per workbench, on the page's single thread.
 */
import { DestroyRef, Injectable, inject, signal } from '@angular/core';
import { TabsState } from './tabs-state';

@Injectable()
export class BodyFiles {
  private readonly _files = signal<ReadonlyMap<string, File>>(new Map());
  /** "<tab id>:<slot>" → the file chosen for that slot. */
  readonly files = this._files.asReadonly();

  constructor() {
    const tabs = inject(TabsState);
    const closed = tabs.closed.subscribe((ids) => this.drop(ids));
    const saved = tabs.savedAs.subscribe(({ from, to }) => this.move(from, to));
    inject(DestroyRef).onDestroy(() => {
      closed.unsubscribe();
      saved.unsubscribe();
    });
  }

  /** Keeps the file chosen for a tab's slot, or drops it (null). */
  setFile(tabId: number, slot: string, file: File | null): void {
    const next = new Map(this._files());
    if (file) next.set(`${tabId}:${slot}`, file);
    else next.delete(`${tabId}:${slot}`);
    this._files.set(next);
  }

  /** The name of the file kept for a tab's slot, or null. */
  fileName(tabId: number, slot: string): string | null {
    return this._files().get(`${tabId}:${slot}`)?.name ?? null;
  }

  /** The files chosen for the tab's slots, by part name. */
  tabFiles(tabId: number): Map<string, File> {
    const prefix = `${tabId}:`;
    const out = new Map<string, File>();
    for (const [key, file] of this._files()) if (key.startsWith(prefix)) out.set(key.slice(prefix.length), file);
    return out;
  }

  private move(from: number, to: number): void {
    const prefix = `${from}:`;
    this._files.set(
      new Map([...this._files()].map(([key, file]) => [key.startsWith(prefix) ? `${to}:${key.slice(prefix.length)}` : key, file])),
    );
  }

  private drop(ids: ReadonlySet<number>): void {
    this._files.set(new Map([...this._files()].filter(([key]) => !ids.has(Number(key.slice(0, key.indexOf(':')))))));
  }
}
