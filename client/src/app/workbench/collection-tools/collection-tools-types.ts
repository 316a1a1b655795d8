/**
 * The records of a collection's mock server and of a fork's comparison with its original,
 * with their actions. Times in them are display texts, shown as given.
 */
import type { Action } from '../../core/api/api-actions';

export interface MockServer {
  /** The mock's base URL. */
  url: string;
  enabled: boolean;
  /** Requests served. */
  calls: number;
  last_called_at: string | null;
  delay_ms: number;
}

/** One request of the collection as the mock serves it. */
export interface MockRoute {
  id: number;
  method: string;
  path: string;
  name: string;
  /** How many saved examples it has. */
  examples: number;
}

export interface MockInfo {
  mock: MockServer | null;
  routes: MockRoute[];
}

export interface PullComparison {
  source: { name: string; workspace?: string; updated_at?: string; access?: string };
  diff: { added: string[]; changed: string[]; removed: string[]; collection: boolean; unchanged: number };
}

declare module '../../core/api/api-actions' {
  interface ApiActions {
    mock_data: Action<{ collection_id: number }, MockInfo>;
    mock_store: Action<{ collection_id: number; enabled: boolean; delay_ms: number }, MockInfo>;
    mock_delete: Action<{ collection_id: number }, MockInfo>;
    collection_pull_data: Action<{ collection_id: number }, PullComparison>;
    collection_pull: Action<{ collection_id: number }, unknown>;
  }
}
