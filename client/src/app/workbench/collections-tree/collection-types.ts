/**
 * The records of collections, their folders and saved requests as the workbench edits them,
 * and the actions that read and change them (with saved examples, which belong to a
 * request); the list records are core's (`collection-list`). Collections and items carry a
 * `version`: a save with an older one is refused with 409 "version_conflict" and the current
 * record in the failure's `data`.
 */
import type { Action } from '../../core/api/api-actions';
import type { RequestAuth } from '../../core/model/auth';
import type { CollectionItem, CollectionRecord, ItemType } from '../../core/model/collection-list';
import type { ClientRequest, RequestScripts } from '../../core/model/request';

/** A saved example response of a request. */
export interface ExampleRecord {
  id: number;
  name: string;
  status: number | null;
  content_type: string;
  headers: { key: string; value: string }[];
  body: string;
}

/** One item with everything its editor needs. */
export interface ItemDetail extends CollectionItem {
  /** Absent for folders. */
  request?: ClientRequest;
  /** The request's documentation (markdown). */
  description: string | null;
  examples: ExampleRecord[];
  updated_by_name: string | null;
  updated_at: string;
}

/** What a full collection save sends (collection settings). */
export interface CollectionSave {
  id: number;
  name: string;
  description: string | null;
  auth: RequestAuth | null;
  scripts: Partial<RequestScripts> | null;
  version: number;
  force: boolean;
}

/** What saving an item sends. */
export interface ItemSave {
  id: number;
  name: string;
  request?: ClientRequest;
  description: string;
  version: number;
  force: boolean;
}

export interface ItemCreate {
  collection_id: number;
  parent_id: number | null;
  type: ItemType;
  name: string;
  /** Left out for folders. */
  request?: ClientRequest;
  /** Markdown documentation; none when left out. */
  description?: string;
}

/** A new request made from one that was not saved yet. */
export type RequestCreate = Omit<ItemCreate, 'type' | 'request'> & { request: ClientRequest };

export interface ExampleCreate {
  item_id: number;
  name: string;
  status: number | null;
  content_type: string;
  headers: { key: string; value: string }[];
  body: string;
}

// A rename is a partial update that is always forced: it never meets a version conflict.
interface Rename {
  id: number;
  name: string;
  force: true;
}

// Replies the callers do not read are `unknown`.
declare module '../../core/api/api-actions' {
  interface ApiActions {
    collection_store: Action<{ workspace_id: number; name: string } | Rename | CollectionSave, CollectionRecord>;
    collection_data: Action<{ id: number }, CollectionRecord>;
    collection_delete: Action<{ id: number }, unknown>;
    collection_duplicate: Action<{ id: number }, unknown>;
    collection_item_data: Action<{ id: number }, ItemDetail>;
    collection_item_store: Action<ItemCreate | Rename | ItemSave, ItemDetail>;
    collection_item_move: Action<{ id: number; collection_id: number; parent_id: number | null; position: number }, unknown>;
    collection_item_delete: Action<{ id: number }, unknown>;
    collection_item_duplicate: Action<{ id: number }, unknown>;
    example_store: Action<ExampleCreate, ExampleRecord>;
    example_delete: Action<{ id: number }, unknown>;
  }
}
