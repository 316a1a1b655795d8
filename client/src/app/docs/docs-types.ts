import type { Action } from '../core/api/api-actions';
import type { RequestAuth } from '../core/model/auth';
import type { ClientRequest } from '../core/model/request';

/** A saved example as the documentation shows it. */
export interface DocsExample {
  id: number;
  name: string;
  status: number | null;
  content_type: string | null;
  headers: { key: string; value: string }[];
  body: string;
}

/** A folder or request of a documented collection. */
export interface DocsItem {
  id: number;
  /** The folder that holds it; null at the top level. */
  parent_id: number | null;
  type: 'folder' | 'request';
  name: string;
  description: string | null;
  /** Requests only. */
  request?: ClientRequest;
  examples?: DocsExample[];
}

/** Whether and how a collection is published. */
export interface DocsPublication {
  token: string;
  views: number;
  /** The environment whose values the public page shows; null for globals only. */
  environment_id: number | null;
}

/** The documentation of one collection, as `docs_data` and `docs_public` send it. */
export interface DocsRecord {
  collection: { name: string; description: string; updated_at: string | null; auth: RequestAuth };
  workspace: string;
  variables: { key: string; value: string }[];
  items: DocsItem[];
  /** `docs_data` only: null while the collection is private. */
  published?: DocsPublication | null;
}

/** One line of the contents: an item with its depth and the names of its folders. */
export interface DocsEntry {
  item: DocsItem;
  depth: number;
  /** The enclosing folders' names joined by " / "; empty at the top level. */
  path: string;
}

declare module '../core/api/api-actions' {
  interface ApiActions {
    docs_data: Action<{ collection_id: number }, DocsRecord>;
    docs_public: Action<{ token: string }, DocsRecord>;
    docs_publish: Action<{ collection_id: number; environment_id: number | null }, unknown>;
    docs_unpublish: Action<{ collection_id: number }, unknown>;
  }
}
