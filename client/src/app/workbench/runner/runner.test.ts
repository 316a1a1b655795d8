import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Subject, of } from 'rxjs';
import { newRequest } from '../../core/model/request';
import type { SendResult } from '../sending/records';
import type { RunPort } from '../sending/request-run';
import type { ItemDetail } from '../collections-tree/collection-types';
import type { CollectionItem } from '../../core/model/collection-list';
import { CollectionService } from '../collections-tree/collection.service';
import { RunnerComponent, type RunnerDialogData } from './runner';

const item = (id: number, name: string, type: 'request' | 'folder' = 'request', parent: number | null = null): CollectionItem => ({
  id,
  collection_id: 1,
  parent_id: parent,
  type,
  name,
  method: type === 'request' ? 'GET' : '',
  sort_order: id,
  version: 1,
});
const detail = (id: number): ItemDetail => ({
  ...item(id, `R${id}`),
  request: { ...newRequest(), url: `http://127.0.0.1:9/${id}` },
  description: '',
  examples: [],
  updated_by_name: null,
  updated_at: '',
});

// The component's members the view calls.
interface Runner {
  start(): Promise<void>;
  close(): void;
  pickData(event: Event): Promise<void>;
  rows(): unknown[];
  dataRows(): unknown[];
  dataError(): string;
  running(): boolean;
}

function setUp(items: CollectionItem[]) {
  const sends: Subject<SendResult>[] = [];
  const port: RunPort = {
    workspaceId: () => 5,
    environmentId: () => null,
    scriptsFor: () => ({ pre: [], test: [] }),
    scriptVars: () => ({ environment: {}, globals: {}, environmentId: null, environmentName: null }),
    runScripts: vi.fn(),
    applyScriptWrites: async () => undefined,
    send: () => {
      const s = new Subject<SendResult>();
      sends.push(s);
      return s;
    },
    takeUsage: vi.fn(),
  };
  const ref = { close: vi.fn() };
  const data: RunnerDialogData = { collectionId: 1, folderId: null, title: 'Shop', items: signal(items), environment: signal(null), port };
  TestBed.configureTestingModule({
    providers: [
      { provide: DIALOG_DATA, useValue: data },
      { provide: DialogRef, useValue: ref },
      { provide: CollectionService, useValue: { item: (id: number) => of({ data: detail(id) }) } },
    ],
  });
  const fixture = TestBed.createComponent(RunnerComponent);
  fixture.detectChanges();
  const runner = fixture.componentInstance as unknown as Runner;
  const text = () => (fixture.nativeElement as HTMLElement).textContent?.replace(/\s+/g, ' ') ?? '';
  return { fixture, runner, sends, ref, port, text };
}

const answer = (status: number) =>
  ({
    data: {
      response: { status, status_text: 'OK', headers: [], is_text: true, body: '', time_ms: 3, size: 0 },
      error: null,
      usage: { today: 1, limit: null },
    },
  }) as unknown as SendResult;

// What a file input hands its change listener.
const fileEvent = (name: string, text: string) => ({ target: { files: [new File([text], name)], value: name } }) as unknown as Event;

describe('the runner dialog', () => {
  it('lists the requests and names the run by its size', () => {
    const { text } = setUp([item(1, 'Users', 'folder'), item(2, 'List', 'request', 1), item(3, 'Ping')]);
    expect(text()).toContain('Requests (2 of 2)');
    expect(text()).toContain('Run 2 requests');
    expect(text()).toContain('Run requests in order');
  });

  it('a collection without requests says so and cannot run', () => {
    const { fixture, text } = setUp([item(1, 'Empty', 'folder')]);
    expect(text()).toContain('There are no requests here yet.');
    const button = [...(fixture.nativeElement as HTMLElement).querySelectorAll('button')].find((b) => b.textContent?.includes('Run 0'));
    expect(button?.disabled).toBe(true);
  });

  it('changes nothing after it closed, and starts no further request', async () => {
    const { runner, sends, ref } = setUp([item(1, 'A'), item(2, 'B')]);
    const run = runner.start();
    await vi.waitFor(() => expect(sends).toHaveLength(1));
    runner.close();
    expect(ref.close).toHaveBeenCalled();
    TestBed.resetTestingModule();
    sends[0].next(answer(200));
    sends[0].complete();
    await run;
    expect(sends).toHaveLength(1);
    expect(runner.rows()).toEqual([]);
    expect(runner.running()).toBe(true);
  });

  it('draws the results of a running run in batches, and every one of them once it ends', async () => {
    vi.useFakeTimers();
    try {
      const { runner, sends } = setUp([item(1, 'A'), item(2, 'B'), item(3, 'C')]);
      // Lets the run go on for up to 50 ms of its clock, half the time between two batches.
      const until = async (check: () => boolean) => {
        for (let ms = 0; ms < 50 && !check(); ms++) await vi.advanceTimersByTimeAsync(1);
        expect(check()).toBe(true);
      };
      const run = runner.start();
      for (let i = 0; i < 2; i++) {
        await until(() => sends.length === i + 1);
        sends[i].next(answer(200));
        sends[i].complete();
      }
      await until(() => sends.length === 3);
      expect(runner.rows()).toEqual([]);
      await vi.advanceTimersByTimeAsync(100);
      expect(runner.rows()).toHaveLength(2);
      sends[2].next(answer(404));
      sends[2].complete();
      await run;
      expect(runner.rows()).toHaveLength(3);
      expect(runner.running()).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a data file it cannot use keeps the rows loaded before', async () => {
    const { runner, fixture, text } = setUp([item(1, 'A')]);
    await runner.pickData(fileEvent('people.csv', 'user\nada\nbob'));
    expect(runner.dataRows()).toEqual([{ user: 'ada' }, { user: 'bob' }]);
    await runner.pickData(fileEvent('bad.json', '{"user":"a"}'));
    fixture.detectChanges();
    expect(runner.dataError()).toBe('The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].');
    expect(runner.dataRows()).toEqual([{ user: 'ada' }, { user: 'bob' }]);
    expect(text()).toContain('people.csv · 2 rows');
    expect(text()).toContain('Run 1 request × 2');
  });
});
