import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../core/api/api.service';
import type { ApiReply } from '../core/api/api-types';
import type { CollectionList } from '../core/model/collection-list';
import type { EnvironmentList } from '../core/model/environment-list';
import type { DocsRecord } from './docs-types';

/**
 * The documentation actions and the two workspace lists the Docs section picks from: each
 * method posts one action when subscribed to and hands the reply or the failure on unchanged.
 */
@Injectable({ providedIn: 'root' })
export class DocsService {
  private readonly api = inject(ApiService);

  /** The workspace's collections, to pick the one whose documentation shows. */
  collections(workspaceId: number): Observable<ApiReply<CollectionList>> {
    return this.api.post('collection_list', { workspace_id: workspaceId });
  }

  /** The workspace's environments, to pick the one whose values the public page shows. */
  environments(workspaceId: number): Observable<ApiReply<EnvironmentList>> {
    return this.api.post('environment_list', { workspace_id: workspaceId });
  }

  /** The members' documentation of a collection, with whether and how it is published. */
  data(collectionId: number): Observable<ApiReply<DocsRecord>> {
    return this.api.post('docs_data', { collection_id: collectionId });
  }

  /** The published documentation behind a public link; needs no session. */
  publicDocs(token: string): Observable<ApiReply<DocsRecord>> {
    return this.api.post('docs_public', { token });
  }

  /** Publishes, or updates the environment of a published collection (null: globals only). */
  publish(collectionId: number, environmentId: number | null): Observable<ApiReply<unknown>> {
    return this.api.post('docs_publish', { collection_id: collectionId, environment_id: environmentId });
  }

  unpublish(collectionId: number): Observable<ApiReply<unknown>> {
    return this.api.post('docs_unpublish', { collection_id: collectionId });
  }
}
