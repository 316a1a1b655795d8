/**
 * A workspace's collections with the items of all of them, as `collection_list` gives them:
 * the list the workbench's tree is drawn from and the docs page picks a collection from.
 * Collections and items carry a `version` that every save of them is checked against.
 */
import type { Action } from '../api/api-actions';
import type { RequestAuth } from './auth';
import type { RequestScripts } from './request';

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

export interface CollectionList {
  collections: CollectionRecord[];
  /** The items of every collection, in display order within each parent. */
  items: CollectionItem[];
}

declare module '../api/api-actions' {
  interface ApiActions {
    collection_list: Action<{ workspace_id: number }, CollectionList>;
  }
}
