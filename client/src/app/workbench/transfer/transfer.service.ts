import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiReply } from '../../core/api/api-types';
import type { ForkResult } from '../../core/dialog/fork-dialog';
import type { ForkFields } from './transfer-types';

/** The one entry to the import, export and fork actions; each posts one action when subscribed to. */
@Injectable({ providedIn: 'root' })
export class TransferService {
  private readonly api = inject(ApiService);

  /** A YAML or other text document for the backend to recognise. */
  importText(workspaceId: number, text: string): Observable<ApiReply<unknown>> {
    return this.api.post('import_store', { workspace_id: workspaceId, text });
  }

  /** A parsed JSON value: a collection file, an API description or a backup. */
  importData(workspaceId: number, data: unknown): Observable<ApiReply<unknown>> {
    return this.api.post('import_store', { workspace_id: workspaceId, data });
  }

  exportCollection(collectionId: number): Observable<ApiReply<unknown>> {
    return this.api.post('export_collection', { collection_id: collectionId });
  }

  /** The workspace's backup, without secret values. */
  exportWorkspace(workspaceId: number): Observable<ApiReply<unknown>> {
    return this.api.post('export_workspace', { workspace_id: workspaceId });
  }

  fork(fields: ForkFields): Observable<ApiReply<ForkResult>> {
    return this.api.post('collection_fork', fields);
  }
}
