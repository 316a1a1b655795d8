/**
 * The collection settings' draft: name, description, authorisation and scripts, built from
 * the stored collection so that a collection saved without parts of it counts as unchanged.
 * A stored "inherit" reads as "none", since a collection has nothing to inherit from.
 */
import { type RequestAuth, normalizeAuth } from '../../core/model/auth';
import type { RequestScripts } from '../../core/model/request';
import type { CollectionSave } from '../collections-tree/collection-types';
import type { CollectionRecord } from '../../core/model/collection-list';

export interface CollectionDraft {
  name: string;
  description: string;
  auth: RequestAuth;
  scripts: RequestScripts;
}

export function draftFromCollection(record: CollectionRecord): CollectionDraft {
  const auth = normalizeAuth(record.auth ?? { type: 'none' });
  if (auth.type === 'inherit') auth.type = 'none';
  return {
    name: record.name,
    description: record.description ?? '',
    auth,
    scripts: { pre: record.scripts?.pre ?? '', test: record.scripts?.test ?? '' },
  };
}

/** The text two drafts are compared by. */
export function collectionDraftText(draft: CollectionDraft): string {
  return JSON.stringify(draft);
}

/** What a save sends; a name left blank keeps the stored one. */
export function collectionSave(loaded: CollectionRecord, draft: CollectionDraft, force: boolean): CollectionSave {
  return {
    id: loaded.id,
    name: draft.name.trim() || loaded.name,
    description: draft.description,
    auth: draft.auth,
    scripts: draft.scripts,
    version: loaded.version,
    force,
  };
}
