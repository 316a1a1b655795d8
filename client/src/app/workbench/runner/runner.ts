import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, type Signal, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { downloadJson } from '../../core/download';
import type { CollectionItem } from '../../core/model/collection-list';
import type { EnvironmentSummary } from '../../core/model/environment-list';
import type { RunPort } from '../sending/request-run';
import { CollectionService } from '../collections-tree/collection.service';
import { type DataRow, UNREADABLE_DATA, readDataFile } from './data-file';
import { ItemDetails } from './item-details';
import { RunControl, runLoop } from './run-loop';
import { runOne } from './run-one';
import { answered, clamp, collectEntries, rowFailed, runResults, summarize } from './runner-entries';
import type { RunnerEntry, RunnerRow } from './runner-types';

/** What the workbench hands to the runner. */
export interface RunnerDialogData {
  collectionId: number;
  /** Null for the whole collection. */
  folderId: number | null;
  /** The collection's or folder's name. */
  title: string;
  /** The workspace's items; the run's entries are made from them once, as the dialog opens. */
  items: Signal<readonly CollectionItem[]>;
  /** The active environment, named in the dialog and in the results file. */
  environment: Signal<EnvironmentSummary | null>;
  /** The workbench the run's requests go through. */
  port: RunPort;
}

export const MAX_ITERATIONS = 100;
export const MAX_DELAY_MS = 10_000;
/** How often a running run's new results are drawn. */
const SHOW_EVERY_MS = 100;

/**
 * The collection runner: the requests of a collection or folder, run in order with their
 * scripts, once per iteration or per data row, with the results and their download. The
 * entry list is made once when the dialog opens. Closing stops the run; a request under way
 * finishes in the background and nothing of the dialog changes after it has closed.
 */
@Component({
  selector: 'app-runner',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './runner.html',
})
export class RunnerComponent {
  protected readonly data = inject<RunnerDialogData>(DIALOG_DATA);
  private readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly collections = inject(CollectionService);
  protected readonly environment = this.data.environment;

  protected readonly entries = signal<RunnerEntry[]>(collectEntries(this.data.items(), this.data.collectionId, this.data.folderId));
  protected readonly iterations = signal(1);
  protected readonly delay = signal(0);
  protected readonly stopOnFail = signal(false);
  protected readonly dataRows = signal<DataRow[]>([]);
  protected readonly dataName = signal('');
  protected readonly dataError = signal('');

  protected readonly rows = signal<RunnerRow[]>([]);
  protected readonly running = signal(false);
  protected readonly currentName = signal('');
  protected readonly notice = signal('');
  protected readonly open = signal<ReadonlySet<number>>(new Set());
  protected readonly planned = signal(0);
  private control: RunControl | null = null;
  private closed = false;
  // A fast run's results come faster than anyone reads them, and drawing each one cost the
  // page more than the send; the dialog takes them in at most every SHOW_EVERY_MS.
  private pendingRows: RunnerRow[] = [];
  private pendingName: string | null = null;
  private showTimer: ReturnType<typeof setTimeout> | null = null;

  protected readonly totalIterations = computed(() => (this.dataRows().length > 0 ? this.dataRows().length : this.iterations()));
  protected readonly selectedCount = computed(() => this.entries().filter((e) => e.selected).length);
  protected readonly summary = computed(() => summarize(this.rows()));
  protected readonly sent = computed(() => this.rows().filter(answered).length);
  protected readonly anyFailed = computed(() => this.rows().some(rowFailed));
  protected readonly progress = computed(() => {
    const planned = this.planned();
    return planned > 0 ? Math.min(100, Math.round((this.rows().length / planned) * 100)) : 0;
  });
  protected readonly runLabel = computed(() => {
    const n = this.selectedCount();
    const total = this.totalIterations();
    return `Run ${n} ${n === 1 ? 'request' : 'requests'}${total > 1 ? ` × ${total}` : ''}`;
  });

  constructor() {
    inject(DestroyRef).onDestroy(() => {
      this.closed = true;
      this.control?.stop();
      if (this.showTimer !== null) clearTimeout(this.showTimer);
    });
  }

  protected toggle(id: number): void {
    this.entries.update((list) => list.map((e) => (e.id === id ? { ...e, selected: !e.selected } : e)));
  }

  protected selectAll(on: boolean): void {
    this.entries.update((list) => list.map((e) => ({ ...e, selected: on })));
  }

  protected toggleOpen(index: number): void {
    const next = new Set(this.open());
    if (!next.delete(index)) next.add(index);
    this.open.set(next);
  }

  protected setIterations(event: Event): void {
    const input = event.target as HTMLInputElement;
    this.iterations.set(clamp(input.valueAsNumber, 1, MAX_ITERATIONS));
    input.value = String(this.iterations());
  }

  protected setDelay(event: Event): void {
    const input = event.target as HTMLInputElement;
    this.delay.set(clamp(input.valueAsNumber, 0, MAX_DELAY_MS));
    input.value = String(this.delay());
  }

  protected async pickData(event: Event): Promise<void> {
    const input = event.target as HTMLInputElement;
    const file = input.files?.[0] ?? null;
    input.value = '';
    if (!file) return;
    this.dataError.set('');
    let text: string;
    try {
      text = await file.text();
    } catch {
      if (!this.closed) this.dataError.set(UNREADABLE_DATA);
      return;
    }
    if (this.closed) return;
    const read = readDataFile(file.name, text);
    if ('error' in read) {
      this.dataError.set(read.error);
      return;
    }
    this.dataRows.set(read.rows);
    this.dataName.set(file.name);
  }

  protected clearData(): void {
    this.dataRows.set([]);
    this.dataName.set('');
    this.dataError.set('');
  }

  protected passedOf(row: RunnerRow): number {
    return row.tests.filter((t) => t.passed).length;
  }

  /** Runs the selected requests; refused while a run is going or nothing is selected. */
  async start(): Promise<void> {
    const requests = this.entries().filter((e) => e.selected);
    if (this.running() || requests.length === 0) return;
    const control = new RunControl();
    this.control = control;
    this.running.set(true);
    this.rows.set([]);
    this.open.set(new Set());
    this.notice.set('');
    const iterations = this.totalIterations();
    this.planned.set(requests.length * iterations);
    const details = new ItemDetails(async (id) => (await firstValueFrom(this.collections.item(id))).data);
    void details.loadAhead(
      requests.map((r) => r.id),
      () => !control.stopped,
    );
    const scope = { port: this.data.port, details, dataRows: this.dataRows(), iterationCount: iterations };
    // Every update first checks that the dialog is still open.
    const live = () => !this.closed;
    await runLoop(
      { requests, iterations, delay: this.delay(), stopOnFail: this.stopOnFail() },
      {
        runOne: (entry, iteration, local) => runOne(scope, entry, iteration, local),
        current: (name) => live() && this.later(() => (this.pendingName = name)),
        row: (row) => live() && this.later(() => this.pendingRows.push(row)),
        notice: (text) => live() && this.notice.set(text),
      },
      control,
    );
    if (!live()) return;
    this.show();
    this.running.set(false);
    this.currentName.set('');
    this.planned.set(this.rows().length);
  }

  stop(): void {
    this.control?.stop();
  }

  /** Notes a change of the run's progress; the dialog shows it with the next batch. */
  private later(note: () => void): void {
    note();
    this.showTimer ??= setTimeout(() => this.show(), SHOW_EVERY_MS);
  }

  private show(): void {
    if (this.showTimer !== null) clearTimeout(this.showTimer);
    this.showTimer = null;
    if (this.pendingName !== null) this.currentName.set(this.pendingName);
    this.pendingName = null;
    if (this.pendingRows.length === 0) return;
    const added = this.pendingRows;
    this.pendingRows = [];
    this.rows.update((rows) => [...rows, ...added]);
  }

  close(): void {
    this.control?.stop();
    this.ref.close();
  }

  protected exportResults(): void {
    const env = this.environment();
    downloadJson(runResults(this.data.title, env?.name ?? null, this.rows()), `${this.data.title} run.json`);
  }
}
