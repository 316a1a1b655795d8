import { RunControl, runLoop } from './run-loop';
import { clamp, collectEntries, runResults, summarize } from './runner-entries';
import type { NextRequest, RunnerEntry, RunnerRow } from './runner-types';
import type { CollectionItem } from '../../core/model/collection-list';

const entry = (id: number, name: string): RunnerEntry => ({ id, name, method: 'GET', path: '', selected: true });
const row = (e: RunnerEntry, iteration: number, fields: Partial<RunnerRow> = {}): RunnerRow => ({
  iteration,
  id: e.id,
  name: e.name,
  method: e.method,
  status: 200,
  statusText: 'OK',
  time: 5,
  tests: [],
  errors: [],
  logs: [],
  error: null,
  skipped: false,
  ...fields,
});

interface Step {
  next?: NextRequest;
  fields?: Partial<RunnerRow>;
}

/** Runs a plan whose requests answer by `script`; returns the rows as "<iteration>:<name>", the notices and the waits. */
async function run(
  names: string[],
  script: (name: string, iteration: number, count: number) => Step,
  plan: { iterations?: number; delay?: number; stopOnFail?: boolean } = {},
  control = new RunControl(),
) {
  const requests = names.map((n, i) => entry(i + 1, n));
  const rows: string[] = [];
  const notices: string[] = [];
  const waits: number[] = [];
  const wait = control.wait.bind(control);
  control.wait = (ms) => {
    waits.push(rows.length);
    return wait(ms);
  };
  let count = 0;
  await runLoop(
    { requests, iterations: plan.iterations ?? 1, delay: plan.delay ?? 0, stopOnFail: plan.stopOnFail ?? false },
    {
      runOne: async (e, iteration, local) => {
        const step = script(e.name, iteration, count++);
        return { row: row(e, iteration, step.fields), local: { ...local, seen: `${local['seen'] ?? ''}${e.name}` }, next: step.next };
      },
      current: () => undefined,
      row: (r) => rows.push(`${r.iteration}:${r.name}`),
      notice: (text) => notices.push(text),
    },
    control,
  );
  return { rows, notices, waits };
}

describe('the run loop', () => {
  it('goes through the requests in order once per iteration', async () => {
    const { rows, notices } = await run(['A', 'B'], () => ({}), { iterations: 3 });
    expect(rows).toEqual(['0:A', '0:B', '1:A', '1:B', '2:A', '2:B']);
    expect(notices).toEqual([]);
  });

  it('jumps to the first request of the chosen name', async () => {
    const { rows } = await run(['A', 'B', 'C', 'C'], (name) => (name === 'A' ? { next: 'C' } : {}), { iterations: 2 });
    expect(rows).toEqual(['0:A', '0:C', '0:C', '1:A', '1:C', '1:C']);
  });

  it('a name that matches nothing is noted and the run goes on in order', async () => {
    const { rows, notices } = await run(['A', 'B'], (name) => (name === 'A' ? { next: 'Nope' } : {}));
    expect(rows).toEqual(['0:A', '0:B']);
    expect(notices).toEqual(['setNextRequest("Nope") does not match a request in this run, so the run continued in order.']);
  });

  it('stops a setNextRequest loop after 20 steps per request', async () => {
    const { rows, notices } = await run(['A', 'B'], (name) => (name === 'B' ? { next: 'A' } : {}), { iterations: 3 });
    expect(rows).toHaveLength(40);
    expect(rows.every((r) => r.startsWith('0:'))).toBe(true);
    expect(notices).toEqual(['Stopped: setNextRequest kept looping.']);
  });

  it('a null next request ends the iteration without the delay', async () => {
    const { rows, waits } = await run(['A', 'B'], (name) => (name === 'A' ? { next: null } : {}), { iterations: 2, delay: 1 });
    expect(rows).toEqual(['0:A', '1:A']);
    expect(waits).toEqual([]);
  });

  it('waits after every request, the last of an iteration too', async () => {
    const { waits } = await run(['A', 'B'], () => ({}), { iterations: 2, delay: 1 });
    expect(waits).toEqual([1, 2, 3, 4]);
  });

  it.each([
    ['a failed test', { tests: [{ name: 't', passed: false, error: 'no', script: 'Post-response' }] }],
    ['a script error', { errors: [{ script: 'Pre-request', message: 'boom' }] }],
    ['a request error', { error: 'No response.', status: null, time: null }],
  ])('with stop on failure, %s in the second request ends the run after its row', async (_, fields) => {
    const { rows, notices } = await run(['A', 'B', 'C'], (name) => (name === 'B' ? { fields } : {}), { stopOnFail: true, iterations: 2 });
    expect(rows).toEqual(['0:A', '0:B']);
    expect(notices).toEqual(['Stopped at "B" because a test failed or an error happened.']);
  });

  it('without stop on failure, failures run on', async () => {
    const fields = { tests: [{ name: 't', passed: false, error: 'no', script: 'Post-response' }] };
    expect((await run(['A', 'B', 'C'], () => ({ fields }))).rows).toHaveLength(3);
  });

  it('a stop ends the run before the next request', async () => {
    const control = new RunControl();
    const { rows, notices } = await run(['A', 'B', 'C'], (name) => (name === 'B' && control.stop(), {}), {}, control);
    expect(rows).toEqual(['0:A', '0:B']);
    expect(notices).toEqual(['Run stopped.']);
  });

  it('carries the local values from request to request and across iterations', async () => {
    const seen: string[] = [];
    const control = new RunControl();
    await runLoop(
      { requests: [entry(1, 'A'), entry(2, 'B')], iterations: 2, delay: 0, stopOnFail: false },
      {
        runOne: async (e, iteration, local) => {
          seen.push(local['trail'] ?? '');
          return { row: row(e, iteration), local: { trail: `${local['trail'] ?? ''}${e.name}` }, next: undefined };
        },
        current: () => undefined,
        row: () => undefined,
        notice: () => undefined,
      },
      control,
    );
    expect(seen).toEqual(['', 'A', 'AB', 'ABA']);
  });
});

describe('the run control', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('ends a long delay at the stop, not after it', async () => {
    const control = new RunControl();
    let over = false;
    const waiting = control.wait(10_000).then(() => (over = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(over).toBe(false);
    control.stop();
    await waiting;
    expect(over).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    await expect(control.wait(10_000)).resolves.toBeUndefined();
  });

  it('a run stopped during its delay ends with the notice and no further request', async () => {
    const control = new RunControl();
    const running = run(['A', 'B'], () => ({}), { delay: 10_000 }, control);
    await vi.advanceTimersByTimeAsync(0);
    control.stop();
    const { rows, notices } = await running;
    expect(rows).toEqual(['0:A']);
    expect(notices).toEqual(['Run stopped.']);
  });
});

describe('the entries of a run', () => {
  const item = (
    id: number,
    type: 'folder' | 'request',
    name: string,
    parent: number | null,
    sort: number,
    collection = 1,
  ): CollectionItem => ({
    id,
    collection_id: collection,
    parent_id: parent,
    type,
    name,
    method: type === 'request' ? 'POST' : '',
    sort_order: sort,
    version: 1,
  });
  const items = [
    item(5, 'request', 'Top late', null, 2),
    item(1, 'folder', 'Users', null, 0),
    item(2, 'request', 'List', 1, 0),
    item(3, 'folder', 'Admin', 1, 1),
    item(4, 'request', 'Ban', 3, 0),
    item(9, 'request', 'Same order, higher id', null, 1),
    item(8, 'request', 'Same order, lower id', null, 1),
    item(7, 'request', 'Other collection', null, 0, 2),
    { ...item(6, 'request', 'No method', 1, 2), method: '' },
  ];
  const drawn = (folder: number | null) => collectEntries(items, 1, folder).map((e) => `${e.method} ${e.name} [${e.path}]`);

  it('walks the collection depth first by order, then id, with folder paths', () => {
    expect(drawn(null)).toEqual([
      'POST List [Users]',
      'POST Ban [Users / Admin]',
      'GET No method [Users]',
      'POST Same order, lower id []',
      'POST Same order, higher id []',
      'POST Top late []',
    ]);
  });

  it("a folder's run lists only its requests, paths from the folder", () => {
    expect(drawn(1)).toEqual(['POST List []', 'POST Ban [Admin]', 'GET No method []']);
    expect(collectEntries(items, 1, 4)).toEqual([]);
  });
});

describe('number fields, summary and results', () => {
  it.each([
    [0, 1, 100, 1],
    [250, 1, 100, 100],
    [2.6, 1, 100, 3],
    [Number.NaN, 1, 100, 1],
    [Number.POSITIVE_INFINITY, 0, 10_000, 0],
    [12345, 0, 10_000, 10_000],
    [-5, 0, 10_000, 0],
  ])('clamps %s into %s..%s as %s', (value, min, max, want) => {
    expect(clamp(value, min, max)).toBe(want);
  });

  const a = entry(1, 'A');
  const rows = [
    row(a, 0, { time: 10, tests: [{ name: 'ok', passed: true, error: null, script: 'Post-response' }] }),
    row(a, 1, {
      time: 15,
      tests: [{ name: 'bad', passed: false, error: 'no', script: 'Post-response' }],
      errors: [{ script: 'Pre-request', message: 'x' }],
    }),
    row(a, 1, { time: null, status: null, error: 'No response.' }),
    row(a, 1, { time: null, status: null, skipped: true }),
  ];

  it('sums tests, counts rows with errors and rounds the mean time of timed rows', () => {
    expect(summarize(rows)).toEqual({ passed: 1, failed: 1, errors: 2, avg: 13 });
    expect(summarize([])).toEqual({ passed: 0, failed: 0, errors: 0, avg: 0 });
  });

  it('writes the results file with iterations from 1', () => {
    const file = runResults('Shop', null, rows, new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)));
    expect(file.ran_at).toBe('2026-01-02T03:04:05.006Z');
    expect(file.environment).toBeNull();
    expect(file.results.map((r) => r.iteration)).toEqual([1, 2, 2, 2]);
    expect(file.results[1]).toEqual({
      iteration: 2,
      name: 'A',
      method: 'GET',
      status: 200,
      time_ms: 15,
      skipped: false,
      error: null,
      tests: [{ name: 'bad', passed: false, error: 'no' }],
      script_errors: [{ script: 'Pre-request', message: 'x' }],
    });
  });
});
