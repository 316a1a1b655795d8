// The records of one collection run: the requests it may run, one row per request run, and
// the summary and results file made from the rows.
import type { ScriptError, ScriptLog, TestResult } from '../../../script-protocol';

/** A request the run may include, in run order. */
export interface RunnerEntry {
  id: number;
  name: string;
  method: string;
  /** The folders between the starting point and the request, joined by " / "; empty at the top. */
  path: string;
  selected: boolean;
}

/** One request run in one iteration. */
export interface RunnerRow {
  /** From 0. */
  iteration: number;
  id: number;
  name: string;
  method: string;
  status: number | null;
  statusText: string;
  /** Milliseconds, or null without a response. */
  time: number | null;
  tests: TestResult[];
  errors: ScriptError[];
  logs: ScriptLog[];
  error: string | null;
  skipped: boolean;
}

/** What scripts chose as the next request: a name, null to end the iteration, undefined for none. */
export type NextRequest = string | null | undefined;

export interface RunSummary {
  passed: number;
  failed: number;
  errors: number;
  avg: number;
}
