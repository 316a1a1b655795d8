import { NO_WORKERS, runScriptPhase, WORKER_FAILED, type PhaseWorker } from './script-phase';
import { UNREADABLE_REPLY } from './script-reply';
import type { ScriptContext, ScriptResult } from '../../../script-protocol';

class FakeWorker implements PhaseWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: unknown[] = [];
  terminated = 0;
  postMessage(message: unknown): void {
    this.posted.push(message);
  }
  terminate(): void {
    this.terminated++;
  }
  reply(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }
  fail(message: string): { prevented: boolean } {
    const event = { message, prevented: false, preventDefault: () => (event.prevented = true) };
    this.onerror?.(event as unknown as ErrorEvent);
    return event;
  }
}

function context(codes: string[]): ScriptContext {
  const labels = ['Collection pre-request', 'Pre-request'];
  return {
    phase: 'pre',
    scripts: codes.map((code, i) => ({ label: labels[i], code })),
    requestName: 'Bills',
    request: { method: 'GET', url: 'https://api.test/', headers: [], body: { mode: 'none', raw: '' } },
    local: { a: '1' },
    environment: { e: '2' },
    globals: {},
    environmentId: 3,
    environmentName: 'Staging',
  };
}

function start(ctx: ScriptContext, timeoutMs = 5000) {
  const workers: FakeWorker[] = [];
  const result = runScriptPhase(ctx, {
    startWorker: () => {
      const w = new FakeWorker();
      workers.push(w);
      return w;
    },
    timeoutMs,
  });
  return { result, workers };
}

const fallback = (ctx: ScriptContext, errors: ScriptResult['errors']): ScriptResult => ({
  request: ctx.request,
  local: ctx.local,
  writes: [],
  logs: [],
  tests: [],
  errors,
  skip: false,
});

describe('runScriptPhase', () => {
  afterEach(() => vi.useRealTimers());

  it('makes no worker when every script is blank', async () => {
    const ctx = context(['', ' \n\t ']);
    const { result, workers } = start(ctx);
    expect(await result).toEqual(fallback(ctx, []));
    expect(workers.length).toBe(0);
  });

  it('posts a JSON copy of the context with only the scripts that have code', () => {
    const ctx = context(['  ', 'pm.test("x", () => {})']);
    const { workers } = start(ctx);
    expect(workers[0].posted).toEqual([{ ...ctx, scripts: [{ label: 'Pre-request', code: 'pm.test("x", () => {})' }] }]);
    expect(workers[0].posted[0]).not.toBe(ctx);
  });

  it('delivers the first reply, checked against the scripts that ran, and ends the worker', async () => {
    const ctx = context(['  ', 'b()']);
    const { result, workers } = start(ctx);
    const reply = { ...fallback(ctx, []), logs: [{ level: 'log', text: 'hi', script: 'Collection pre-request' }] };
    workers[0].reply(reply);
    workers[0].reply({ ...reply, skip: true });
    expect(await result).toEqual({ ...fallback(ctx, []), logs: [{ level: 'log', text: 'hi', script: 'Pre-request' }] });
    expect(workers[0].terminated).toBe(1);
  });

  it('says the browser refused when no worker can be made', async () => {
    const ctx = context(['a()', 'b()']);
    const result = runScriptPhase(ctx, {
      startWorker: () => {
        throw new ReferenceError('Worker is not defined');
      },
      timeoutMs: 5000,
    });
    expect(await result).toEqual(fallback(ctx, [{ script: 'Collection pre-request', message: NO_WORKERS }]));
  });

  it('ends a worker that does not answer in time, naming every script of the phase', async () => {
    vi.useFakeTimers();
    const ctx = context(['while (true) {}', 'b()']);
    const { result, workers } = start(ctx);
    vi.advanceTimersByTime(4999);
    expect(workers[0].terminated).toBe(0);
    vi.advanceTimersByTime(1);
    expect(await result).toEqual(
      fallback(ctx, [{ script: 'Collection pre-request, Pre-request', message: 'Stopped after 5 seconds. Check for an endless loop.' }]),
    );
    expect(workers[0].terminated).toBe(1);
    workers[0].reply(fallback(ctx, []));
  });

  const failures: { name: string; message: string; want: string }[] = [
    { name: 'with its message', message: 'Uncaught Error: late', want: 'Uncaught Error: late' },
    { name: 'without a message', message: '', want: WORKER_FAILED },
  ];
  for (const c of failures) {
    it(`turns a worker error ${c.name} into an error of the first script and stops it from spreading`, async () => {
      const ctx = context(['a()', 'setTimeout(() => { throw new Error("late") })']);
      const { result, workers } = start(ctx);
      const event = workers[0].fail(c.message);
      expect(event.prevented).toBe(true);
      expect(await result).toEqual(fallback(ctx, [{ script: 'Collection pre-request', message: c.want }]));
      expect(workers[0].terminated).toBe(1);
    });
  }

  it('turns a reply that cannot be decoded into an error', async () => {
    const ctx = context(['a()']);
    const { result, workers } = start(ctx);
    workers[0].onmessageerror?.({} as MessageEvent);
    expect(await result).toEqual(fallback(ctx, [{ script: 'Collection pre-request', message: UNREADABLE_REPLY }]));
  });
});
