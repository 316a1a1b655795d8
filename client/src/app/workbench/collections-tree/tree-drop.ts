/**
 * Where a row dropped in the collections tree lands, worked out from the visible rows alone,
 * and the check that keeps a folder out of its own subtree. Pure.
 */
import type { CollectionItem } from '../../core/model/collection-list';
import type { TreeRow } from './tree-rows';

/** The place a moved item goes: its collection, its folder (null: the top level) and its 0-based position there. */
export interface DropPlace {
  id: number;
  collectionId: number;
  parentId: number | null;
  position: number;
  /** True when the moved row is a folder. */
  folder: boolean;
}

/**
 * The place for a row moved from `from` to `to` in the visible list (the drop list's indexes
 * before and after the move), or null when nothing moves: the same index, a collection row,
 * or a drop above the first row. The target is the row just above the new place once the
 * moved row is out of the list: a collection takes it first at its top level, an open folder
 * first inside it, anything else right after the target among the target's siblings.
 */
export function dropPlace(rows: readonly TreeRow[], from: number, to: number): DropPlace | null {
  const moved = rows[from];
  if (from === to || !moved || moved.kind === 'collection') return null;
  const rest = rows.filter((_, i) => i !== from);
  const target = rest[to - 1];
  if (!target) return null;
  const place = { id: moved.id, collectionId: target.collectionId, folder: moved.kind === 'folder' };
  if (target.kind === 'collection') return { ...place, parentId: null, position: 0 };
  if (target.kind === 'folder' && target.expanded) return { ...place, parentId: target.id, position: 0 };
  const siblings = rest.filter(
    (r) => r.kind !== 'collection' && r.collectionId === target.collectionId && r.parentId === target.parentId && r.depth === target.depth,
  );
  return { ...place, parentId: target.parentId, position: siblings.indexOf(target) + 1 };
}

/**
 * True when `folderId` is the moved folder or lies inside it: the walk goes up from
 * `folderId` through the items' parents, and stops should the parents loop.
 */
export function isInside(items: readonly CollectionItem[], folderId: number | null, movedId: number): boolean {
  const parentOf = new Map(items.map((i) => [i.id, i.parent_id]));
  const seen = new Set<number>();
  for (let at = folderId; at !== null && at !== undefined && !seen.has(at); at = parentOf.get(at) ?? null) {
    if (at === movedId) return true;
    seen.add(at);
  }
  return false;
}
