// The one message each way between the script runner and the sandbox worker
// (`script-sandbox.js`), with the limits both sides enforce. The host posts one
// `ScriptContext`; the worker runs every script, waits for their asynchronous tests and
// posts one `ScriptResult`. Nothing else crosses, and the worker keeps no state.
// This file is shared by the page and the worker build, so it holds types and plain
// constants only.

/** The worker file, resolved against the page's base address. */
export const SCRIPT_WORKER_FILE = 'script-sandbox.js';
/** How long a worker may take to answer, in milliseconds. */
export const SCRIPT_TIMEOUT_MS = 5000;
/** Log entries kept per run; later ones are dropped. */
export const MAX_SCRIPT_LOGS = 500;
/** Characters kept of one log entry. */
export const MAX_LOG_TEXT = 20_000;
/** What every network, worker and storage facility throws inside a script. */
export const NO_NETWORK_MESSAGE = 'Network access is not available in scripts.';

export type ScriptPhase = 'pre' | 'test';
export type ScriptLogLevel = 'log' | 'info' | 'warn' | 'error';
export type ScriptScope = 'environment' | 'globals';

/** One script of a phase: its label names it in every log, test and error. */
export interface ScriptSource {
  label: string;
  code: string;
}

/** A header row as the request holds it. */
export interface ScriptHeaderRow {
  key: string;
  value: string;
  description: string;
  enabled: boolean;
}

/** The request body: scripts change `mode` and `raw`; the other fields travel unchanged. */
export interface ScriptBody {
  mode: string;
  raw: string;
  language?: string;
  formData?: unknown[];
  urlencoded?: unknown[];
  graphql?: unknown;
}

/** The copy of the request that scripts read and change. */
export interface ScriptRequest {
  method: string;
  url: string;
  headers: ScriptHeaderRow[];
  body: ScriptBody;
}

/** The received response, in the post-response phase only. */
export interface ScriptResponse {
  code: number;
  status: string;
  headers: { key: string; value: string }[];
  /** The body text, or null for a body that is not text. */
  body: string | null;
  time: number;
  size: number;
}

export interface ScriptContext {
  phase: ScriptPhase;
  scripts: ScriptSource[];
  requestName: string;
  request: ScriptRequest;
  local: Record<string, string>;
  environment: Record<string, string>;
  globals: Record<string, string>;
  /** Null (or 0) when no environment is selected. */
  environmentId: number | null;
  environmentName: string | null;
  /** The collection runner's data row, iteration (from 0) and number of iterations. */
  iterationData?: Record<string, string>;
  iteration?: number;
  iterationCount?: number;
  response?: ScriptResponse;
}

/** A change to a saved variable; `value` null unsets it. */
export interface ScriptWrite {
  scope: ScriptScope;
  key: string;
  value: string | null;
}

export interface ScriptLog {
  level: ScriptLogLevel;
  text: string;
  /** The label of the script that logged, or "Velmora" for lines the client adds itself. */
  script: string;
}

export interface TestResult {
  name: string;
  passed: boolean;
  error: string | null;
  script: string;
}

export interface ScriptError {
  script: string;
  message: string;
}

export interface ScriptResult {
  request: ScriptRequest;
  local: Record<string, string>;
  writes: ScriptWrite[];
  logs: ScriptLog[];
  tests: TestResult[];
  errors: ScriptError[];
  skip: boolean;
  /** Left out when no script called `setNextRequest`; null stops the run. */
  nextRequest?: string | null;
}
