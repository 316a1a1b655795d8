import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../core/api/api.service';
import type { ApiReply } from '../core/api/api-types';
import type { DocsRecord } from './docs-types';

/**
 * The documentation actions: each method posts one action when subscribed to and hands the
 * reply or the failure on unchanged. Saved examples go through the collection service, which
 * the workbench already uses for them.
 */
@Injectable({ providedIn: 'root' })
export class DocsService {
  private readonly api = inject(ApiService);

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
