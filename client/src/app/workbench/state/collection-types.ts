/**
 * The records of collections, their folders and saved requests as the backend gives them,
 * and the actions that read and change them (with saved examples, which belong to a
 * request). Collections and items carry a `version`: a save with an older one is refused
 * with 409 "version_conflict" and the current record in the failure's `data`.
 */
import type { Action } from '../../core/api/api-actions';
import type { RequestAuth } from '../../core/model/auth';
import type { ClientRequest, RequestScripts } from '../../core/model/request';

export interface CollectionRecord {
  id: number;
  name: string;
  /** Markdown documentation. */
  description: string | null;
  /** The auth that requests of type "inherit" use. */
  auth: RequestAuth | null;
  scripts: Partial<RequestScripts> | null;
  version: number;
  forked_from_id: number | null;
  updated_by_name: string | null;
}

export type ItemType = 'folder' | 'request';

/** One folder or saved request of the workspace's item list. */
export interface CollectionItem {
  id: number;
  collection_id: number;
  /** The folder it sits in; null at the top of the collection. */
  parent_id: number | null;
  type: ItemType;
  name: string;
  /** For a request, the method of its request. */
  method: string;
  sort_order: number;
  version: number;
}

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

export interface CollectionList {
  collections: CollectionRecord[];
  /** The items of every collection, in display order within each parent. */
  items: CollectionItem[];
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
}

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
    collection_list: Action<{ workspace_id: number }, CollectionList>;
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
