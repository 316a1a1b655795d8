// The workbench's states over a fake API, for the states' own tests: every posted action
// waits until the test answers it, live changes come from a subject, and the questions are
// mocks that answer yes (and no name) unless told otherwise.
import { type Provider, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Subject } from 'rxjs';
import { vi } from 'vitest';
import { ApiService } from '../app/core/api/api.service';
import { DialogService } from '../app/core/dialog/dialog.service';
import type { CollectionItem } from '../app/core/model/collection-list';
import { newRequest } from '../app/core/model/request';
import { RealtimeService } from '../app/core/realtime/realtime.service';
import type { ChangeEvent } from '../app/core/realtime/realtime-types';
import { ToastService } from '../app/core/toast/toast.service';
import { SenderService } from '../app/workbench/sending/sender.service';
import { BodyFiles } from '../app/workbench/tabs/body-files';
import { TabExamples } from '../app/workbench/tabs/tab-examples';
import type { ItemDetail } from '../app/workbench/collections-tree/collection-types';
import { EnvironmentsState } from '../app/workbench/environments/environments-state';
import { FakeApi } from './fake-api';
import { HistoryState } from '../app/workbench/history/history-state';
import { TabRuns } from '../app/workbench/tabs/tab-runs';
import { TabsState } from '../app/workbench/tabs/tabs-state';
import { TreeState } from '../app/workbench/collections-tree/tree-state';
import { WORKBENCH_STATES, WorkbenchState } from '../app/workbench/state/workbench-state';
import { WorkspaceScope } from '../app/workbench/state/workspace-scope';

/** A request of collection 1 at version 1. */
export const item = (id: number, name = `Item ${id}`): CollectionItem => ({
  id,
  collection_id: 1,
  parent_id: null,
  type: 'request',
  name,
  method: 'GET',
  sort_order: id,
  version: 1,
});

/** The item with a fresh GET request, last saved by Ada. */
export const detail = (id: number, fields: Partial<ItemDetail> = {}): ItemDetail => ({
  ...item(id),
  request: newRequest(),
  description: null,
  examples: [],
  updated_by_name: 'Ada',
  updated_at: '2026-03-01T10:00:00Z',
  ...fields,
});

/** The states of one workbench with their doubles, `doubles` over the standard ones; nothing is opened yet. */
export function setUp(doubles: Provider[] = []) {
  localStorage.clear();
  const api = new FakeApi();
  const changes = new Subject<ChangeEvent>();
  const dialogs = { ask: vi.fn(async () => true), prompt: vi.fn(async (): Promise<string | null> => null) };
  TestBed.configureTestingModule({
    providers: [
      WORKBENCH_STATES,
      { provide: ApiService, useValue: api },
      { provide: RealtimeService, useValue: { changes } },
      { provide: DialogService, useValue: dialogs },
      // The route choice would probe the local agent; nothing here sends.
      { provide: SenderService, useValue: { label: signal('Auto · Cloud'), lastNote: signal('') } },
      ...doubles,
    ],
  });
  const workbench = TestBed.inject(WorkbenchState);
  const scope = TestBed.inject(WorkspaceScope);
  const tree = TestBed.inject(TreeState);
  const tabs = TestBed.inject(TabsState);
  const files = TestBed.inject(BodyFiles);
  const examples = TestBed.inject(TabExamples);
  const runs = TestBed.inject(TabRuns);
  const environments = TestBed.inject(EnvironmentsState);
  const history = TestBed.inject(HistoryState);
  const toasts = TestBed.inject(ToastService);
  const texts = () => toasts.toasts().map((t) => `${t.kind}: ${t.text}`);
  const event = (fields: Partial<ChangeEvent>) => changes.next({ kind: 'item', action: 'updated', workspaceId: 5, ...fields });
  /** Opens the saved request `id` and answers its detail. */
  const openItem = (id: number, fields: Partial<ItemDetail> = {}) => {
    tabs.open(id);
    api.answer('collection_item_data', detail(id, fields));
  };
  const draftOf = (id: number) => tabs.tabs().find((t) => t.id === id)!.draft!;
  const edit = (id: number, url: string) => tabs.updateDraft(id, { request: { ...draftOf(id).request!, url } });
  return {
    workbench,
    scope,
    tree,
    tabs,
    files,
    examples,
    runs,
    environments,
    history,
    api,
    dialogs,
    texts,
    event,
    openItem,
    draftOf,
    edit,
  };
}

/** The states showing workspace 5 to an editor, its first answers given. */
export function opened(items = [item(1), item(2), item(3)]) {
  const t = setUp();
  t.workbench.init(5, true);
  t.api.opened(items);
  return t;
}
