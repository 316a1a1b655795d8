/**
 * The saved details of the requests of one run, each loaded once and kept for the whole run
 * (an open tab's unsaved draft is never used). Loads ahead of the run, a few at a time in run
 * order, so that the run does not wait for one load before every send; a load that fails is
 * forgotten, so the request's row shows the failure and a later iteration asks again.
 */
import type { ItemDetail } from '../collections-tree/collection-types';

/** Loads running at the same time while loading ahead. */
const AHEAD = 4;

export class ItemDetails {
  private readonly loaded = new Map<number, Promise<ItemDetail>>();

  constructor(private readonly load: (id: number) => Promise<ItemDetail>) {}

  /** The item's details, from what was loaded or loading, else loaded now. */
  get(id: number): Promise<ItemDetail> {
    let pending = this.loaded.get(id);
    if (!pending) {
      pending = this.load(id);
      this.loaded.set(id, pending);
      pending.catch(() => this.loaded.delete(id));
    }
    return pending;
  }

  /** Loads the items in order, `AHEAD` at a time, while `wanted` says so; never rejects. */
  async loadAhead(ids: readonly number[], wanted: () => boolean): Promise<void> {
    const queue = [...new Set(ids)];
    const worker = async () => {
      for (let id = queue.shift(); id !== undefined && wanted(); id = queue.shift()) await this.get(id).catch(() => undefined);
    };
    await Promise.all(Array.from({ length: Math.min(AHEAD, queue.length) }, worker));
  }
}
