import { TestBed } from '@angular/core/testing';
import { EMPTY, type Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { newRequest } from '../../core/model/request';
import { CollectionService } from '../collections-tree/collection.service';
import { EnvironmentService } from '../environments/environment.service';
import { HistoryService } from '../history/history.service';

/** Every operation as the action it posts and the exact body. */
describe('workbench services', () => {
  let posted: [string, unknown][];
  beforeEach(() => {
    posted = [];
    const api = {
      post: (action: string, body: unknown = {}): Observable<never> => {
        posted.push([action, body]);
        return EMPTY;
      },
      postInParts: (action: string, _head: unknown, body: unknown = {}): Observable<never> => {
        posted.push([action, body]);
        return EMPTY;
      },
    };
    TestBed.configureTestingModule({ providers: [{ provide: ApiService, useValue: api }] });
  });

  const cases: { name: string; call: () => Observable<unknown>; want: [string, unknown] }[] = [
    { name: 'list', call: () => collections().list(5), want: ['collection_list', { workspace_id: 5 }] },
    {
      name: 'createCollection',
      call: () => collections().createCollection(5, 'Shop'),
      want: ['collection_store', { workspace_id: 5, name: 'Shop' }],
    },
    {
      name: 'renameCollection is forced',
      call: () => collections().renameCollection(3, 'New'),
      want: ['collection_store', { id: 3, name: 'New', force: true }],
    },
    {
      name: 'createItem of a folder sends no request',
      call: () => collections().createItem(1, 4, 'folder', 'Users'),
      want: ['collection_item_store', { collection_id: 1, parent_id: 4, type: 'folder', name: 'Users' }],
    },
    {
      name: 'createItem of a request sends the full default GET request',
      call: () => collections().createItem(1, null, 'request', 'Login'),
      want: ['collection_item_store', { collection_id: 1, parent_id: null, type: 'request', name: 'Login', request: newRequest() }],
    },
    {
      name: 'renameItem is forced',
      call: () => collections().renameItem(9, 'B'),
      want: ['collection_item_store', { id: 9, name: 'B', force: true }],
    },
    {
      name: "moveItem to the first place of another collection's top level",
      call: () => collections().moveItem(9, 2, null, 0),
      want: ['collection_item_move', { id: 9, collection_id: 2, parent_id: null, position: 0 }],
    },
    { name: 'deleteItem', call: () => collections().deleteItem(9), want: ['collection_item_delete', { id: 9 }] },
    { name: 'duplicateCollection', call: () => collections().duplicateCollection(3), want: ['collection_duplicate', { id: 3 }] },
    { name: 'deleteExample', call: () => collections().deleteExample(70), want: ['example_delete', { id: 70 }] },
    { name: 'environment list', call: () => environments().list(5), want: ['environment_list', { workspace_id: 5 }] },
    {
      name: 'environment create without variables',
      call: () => environments().create(5, 'Dev'),
      want: ['environment_store', { workspace_id: 5, name: 'Dev', variables: [] }],
    },
    {
      name: 'environment select none',
      call: () => environments().select(5, null),
      want: ['environment_select', { workspace_id: 5, environment_id: null }],
    },
    {
      name: 'own current values',
      call: () => environments().saveCurrent(8, { token: 'mine' }),
      want: ['environment_current_store', { id: 8, values: { token: 'mine' } }],
    },
    { name: 'resolved', call: () => environments().resolved(5, 8), want: ['environment_resolved', { workspace_id: 5, environment_id: 8 }] },
    {
      name: 'script values for the globals',
      call: () => environments().scriptValues(5, null, { a: '1' }, ['b']),
      want: ['environment_script_values', { workspace_id: 5, environment_id: null, set: { a: '1' }, unset: ['b'] }],
    },
    {
      name: 'history list, first page of 50',
      call: () => history().list(5),
      want: ['history_list', { workspace_id: 5, page: 1, per_page: 50 }],
    },
    { name: 'history clear', call: () => history().clear(5), want: ['history_clear', { workspace_id: 5 }] },
    { name: 'usage', call: () => history().usage(), want: ['request_usage', {}] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      c.call().subscribe();
      expect(posted).toEqual([c.want]);
    });
  }
});

const collections = () => TestBed.inject(CollectionService);
const environments = () => TestBed.inject(EnvironmentService);
const history = () => TestBed.inject(HistoryService);
