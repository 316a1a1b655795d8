import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService, type ListHead, type ReplyPart } from '../../core/api/api.service';
import type { ApiReply } from '../../core/api/api-types';
import { newRequest } from '../../core/model/request';
import type { CollectionSave, ExampleCreate, ExampleRecord, ItemDetail, ItemSave, RequestCreate } from './collection-types';
import type { CollectionList, CollectionRecord, ItemType } from '../../core/model/collection-list';

// The items lie three containers deep ({"data":{"items":[…]}}). Heads stop at the first 32 K
// characters, about 250 items, six screens of the tree: scanned and parsed by code the engine
// runs for the first time, they cost the first screen about 4 ms.
const LIST_HEAD: ListHead = { depth: 3, chars: 32 * 1024 };

/**
 * The one entry to the collection and item actions: each operation posts one action when
 * subscribed to and hands the reply or the failure on unchanged. Holds and caches nothing.
 */
@Injectable({ providedIn: 'root' })
export class CollectionService {
  private readonly api = inject(ApiService);

  /** Every collection of the workspace and the items of all of them; a long list's heads first, as it comes in. */
  list(workspaceId: number): Observable<ReplyPart<CollectionList>> {
    return this.api.postInParts('collection_list', LIST_HEAD, { workspace_id: workspaceId });
  }

  createCollection(workspaceId: number, name: string): Observable<ApiReply<CollectionRecord>> {
    return this.api.post('collection_store', { workspace_id: workspaceId, name });
  }

  /** Forced: a rename never meets a version conflict. */
  renameCollection(id: number, name: string): Observable<ApiReply<CollectionRecord>> {
    return this.api.post('collection_store', { id, name, force: true });
  }

  collection(id: number): Observable<ApiReply<CollectionRecord>> {
    return this.api.post('collection_data', { id });
  }

  saveCollection(record: CollectionSave): Observable<ApiReply<CollectionRecord>> {
    return this.api.post('collection_store', record);
  }

  deleteCollection(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('collection_delete', { id });
  }

  duplicateCollection(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('collection_duplicate', { id });
  }

  item(id: number): Observable<ApiReply<ItemDetail>> {
    return this.api.post('collection_item_data', { id });
  }

  /** A folder is created without a request; a request with a fresh GET request. */
  createItem(collectionId: number, parentId: number | null, type: ItemType, name: string): Observable<ApiReply<ItemDetail>> {
    const fields = { collection_id: collectionId, parent_id: parentId, type, name };
    return this.api.post('collection_item_store', type === 'request' ? { ...fields, request: newRequest() } : fields);
  }

  /** A new request holding the given one, as an unsaved tab keeps it. */
  createRequest(fields: RequestCreate): Observable<ApiReply<ItemDetail>> {
    return this.api.post('collection_item_store', { ...fields, type: 'request' });
  }

  saveItem(fields: ItemSave): Observable<ApiReply<ItemDetail>> {
    return this.api.post('collection_item_store', fields);
  }

  /** Forced, and the backend raises the version by exactly one (open tabs rely on it). */
  renameItem(id: number, name: string): Observable<ApiReply<ItemDetail>> {
    return this.api.post('collection_item_store', { id, name, force: true });
  }

  deleteItem(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('collection_item_delete', { id });
  }

  /** `position` is the 0-based place among the target's children after the move. */
  moveItem(id: number, collectionId: number, parentId: number | null, position: number): Observable<ApiReply<unknown>> {
    return this.api.post('collection_item_move', { id, collection_id: collectionId, parent_id: parentId, position });
  }

  duplicateItem(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('collection_item_duplicate', { id });
  }

  /** Examples are not part of the item's version: storing one raises nothing. */
  createExample(example: ExampleCreate): Observable<ApiReply<ExampleRecord>> {
    return this.api.post('example_store', example);
  }

  deleteExample(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('example_delete', { id });
  }
}
