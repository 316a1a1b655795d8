/**
 * The order of a collection run: every iteration goes through the selected requests from the
 * first, one at a time, following the next request scripts chose (a name jumps to the first
 * request of that name, null ends the iteration), with the delay between requests, the loop
 * guard of 20 steps per request and iteration, and the stop on the first failure when asked.
 * A stop ends the run before the next request and cuts a delay that is under way short.
 * What one request does is the caller's (`runOne`); this decides only what runs when.
 */
import { rowFailed } from './runner-entries';
import type { NextRequest, RunnerEntry, RunnerRow } from './runner-types';

export const RUN_STOPPED = 'Run stopped.';
export const LOOP_STOPPED = 'Stopped: setNextRequest kept looping.';
export const stoppedAt = (name: string) => `Stopped at "${name}" because a test failed or an error happened.`;
export const noMatch = (name: string) => `setNextRequest("${name}") does not match a request in this run, so the run continued in order.`;
/** Steps one iteration may take per selected request. */
export const LOOP_FACTOR = 20;

export interface OneRun {
  row: RunnerRow;
  local: Record<string, string>;
  next: NextRequest;
}

export interface RunPlan {
  requests: readonly RunnerEntry[];
  iterations: number;
  delay: number;
  stopOnFail: boolean;
}

export interface RunHooks {
  runOne: (entry: RunnerEntry, iteration: number, local: Record<string, string>) => Promise<OneRun>;
  current: (name: string) => void;
  row: (row: RunnerRow) => void;
  notice: (text: string) => void;
}

/** Asked to stop once; a wait under way ends at that moment. */
export class RunControl {
  private _stopped = false;
  private readonly wakers = new Set<() => void>();

  get stopped(): boolean {
    return this._stopped;
  }

  stop(): void {
    this._stopped = true;
    for (const wake of this.wakers) wake();
    this.wakers.clear();
  }

  /** Resolves after `ms` milliseconds, or at once when a stop comes first. */
  wait(ms: number): Promise<void> {
    if (this._stopped) return Promise.resolve();
    return new Promise((done) => {
      const wake = () => {
        clearTimeout(timer);
        this.wakers.delete(wake);
        done();
      };
      const timer = setTimeout(wake, ms);
      this.wakers.add(wake);
    });
  }
}

export async function runLoop(plan: RunPlan, hooks: RunHooks, control: RunControl): Promise<void> {
  const { requests } = plan;
  let local: Record<string, string> = {};
  for (let iteration = 0; iteration < plan.iterations; iteration++) {
    let position = 0;
    let steps = 0;
    while (position < requests.length) {
      if (control.stopped) {
        hooks.notice(RUN_STOPPED);
        return;
      }
      if (++steps > LOOP_FACTOR * requests.length) {
        hooks.notice(LOOP_STOPPED);
        return;
      }
      const entry = requests[position];
      hooks.current(entry.name);
      const done = await hooks.runOne(entry, iteration, local);
      local = done.local;
      hooks.row(done.row);
      if (plan.stopOnFail && rowFailed(done.row)) {
        hooks.notice(stoppedAt(entry.name));
        return;
      }
      if (done.next === null) break;
      if (typeof done.next === 'string') {
        const name = done.next;
        const at = requests.findIndex((r) => r.name === name);
        if (at === -1) {
          hooks.notice(noMatch(name));
          position++;
        } else {
          position = at;
        }
      } else {
        position++;
      }
      if (plan.delay > 0 && !control.stopped) await control.wait(plan.delay);
    }
  }
}
