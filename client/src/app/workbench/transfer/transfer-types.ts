/**
 * The import, export and fork actions. Export files and backups are the backend's and pass
 * through the client unchanged (`unknown`); the client never reads or changes them.
 */
import type { Action } from '../../core/api/api-actions';
import type { ForkResult } from '../../core/dialog/fork-dialog';

/** What a fork sends: a collection of a workspace by id, or a published one by its token. */
export type ForkFields = ({ collection_id: number } | { token: string }) & { workspace_id: number; name: string };

declare module '../../core/api/api-actions' {
  interface ApiActions {
    import_store: Action<{ workspace_id: number; text: string } | { workspace_id: number; data: unknown }, unknown>;
    export_collection: Action<{ collection_id: number }, unknown>;
    export_workspace: Action<{ workspace_id: number }, unknown>;
    collection_fork: Action<ForkFields, ForkResult>;
  }
}
