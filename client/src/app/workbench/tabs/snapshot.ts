/**
 * The snapshot that tells a tab's unsaved changes: the JSON text of {name, request,
 * description} with an absent description as "". Edits keep the request's field order, so
 * only real changes alter the text. Drafts are replaced, never changed in place, so each
 * draft's text is made once and remembered: a tab strip of big requests does not turn every
 * body into text again on each check.
 */
import type { ItemDetail } from '../collections-tree/collection-types';

const made = new WeakMap<ItemDetail, string>();

export function itemSnapshot(item: ItemDetail): string {
  let text = made.get(item);
  if (text === undefined) {
    text = JSON.stringify({ name: item.name, request: item.request, description: item.description ?? '' });
    made.set(item, text);
  }
  return text;
}
