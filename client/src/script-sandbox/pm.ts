// The `pm` interface one script sees, over the run's shared state: the four scopes, the
// request copy, the records the reply carries (writes, logs, tests) and the pending
// asynchronous tests of the script that is running. Names resolve local, then iteration
// data, then environment, then globals.
import type { ScriptLog, ScriptLogLevel, ScriptScope, ScriptWrite, TestResult } from '../script-protocol';
import { MAX_LOG_TEXT, MAX_SCRIPT_LOGS } from '../script-protocol';
import type { RunInput } from './context';
import { expectChain } from './expect';
import { headerList } from './header-list';
import { responseInterface } from './response';
import { errorMessage, logArgument, toText } from './text';

const SEND_REQUEST_MESSAGE = 'pm.sendRequest is not available yet. Use the Collection Runner to chain requests.';
const VARIABLE = /\{\{\s*([^{}]+?)\s*\}\}/g;

/** What the scripts of one run build up together; the reply is made from it. */
export interface RunState {
  input: RunInput;
  /** The label of the script that is running. */
  label: string;
  writes: ScriptWrite[];
  logs: ScriptLog[];
  tests: TestResult[];
  skip: boolean;
  nextRequest: { value: string | null } | null;
  /** The asynchronous tests of the running script that have not settled yet. */
  pending: Promise<void>[];
}

export function newRunState(input: RunInput): RunState {
  return { input, label: '', writes: [], logs: [], tests: [], skip: false, nextRequest: null, pending: [] };
}

function resolve(input: RunInput, name: string): string | undefined {
  for (const scope of [input.local, input.iterationData, input.environment, input.globals]) {
    const value = scope.get(name);
    if (value !== undefined) return value;
  }
  return undefined;
}

function replaceIn(input: RunInput, text: unknown): string {
  return toText(text).replace(VARIABLE, (whole, name: string) => resolve(input, name) ?? whole);
}

function record(state: RunState, test: Omit<TestResult, 'script'>): void {
  state.tests.push({ ...test, script: state.label });
}

function readOnlyScope(scope: Map<string, string>) {
  return {
    get: (name: unknown) => scope.get(toText(name)),
    has: (name: unknown) => scope.has(toText(name)),
    toObject: () => Object.fromEntries(scope),
  };
}

/** `pm.environment` and `pm.globals`: changes are recorded as writes. */
function savedScope(state: RunState, scopeName: ScriptScope) {
  const { input } = state;
  const scope = scopeName === 'environment' ? input.environment : input.globals;
  const saves = () => scopeName === 'globals' || input.hasEnvironment;
  return {
    ...readOnlyScope(scope),
    set(name: unknown, value: unknown): void {
      const key = toText(name);
      const text = toText(value);
      if (!saves()) {
        input.local.set(key, text);
        log(state, 'warn', [`No environment is selected, so "${key}" is kept for this send only.`]);
        return;
      }
      scope.set(key, text);
      state.writes.push({ scope: scopeName, key, value: text });
    },
    unset(name: unknown): void {
      const key = toText(name);
      scope.delete(key);
      if (saves()) state.writes.push({ scope: scopeName, key, value: null });
    },
    replaceIn: (text: unknown) => replaceIn(input, text),
  };
}

export function log(state: RunState, level: ScriptLogLevel, args: unknown[]): void {
  if (state.logs.length >= MAX_SCRIPT_LOGS) return;
  const text = args.map(logArgument).join(' ').slice(0, MAX_LOG_TEXT);
  state.logs.push({ level, text, script: state.label });
}

export function consoleFor(state: RunState) {
  const level =
    (name: ScriptLogLevel) =>
    (...args: unknown[]) =>
      log(state, name, args);
  return { log: level('log'), info: level('info'), warn: level('warn'), error: level('error'), debug: level('log') };
}

function runTest(state: RunState, name: unknown, fn: unknown): void {
  const testName = toText(name);
  let outcome: unknown;
  try {
    outcome = (fn as () => unknown)();
  } catch (e) {
    record(state, { name: testName, passed: false, error: errorMessage(e) });
    return;
  }
  const then =
    outcome !== null && (typeof outcome === 'object' || typeof outcome === 'function') ? (outcome as { then?: unknown }).then : undefined;
  if (typeof then !== 'function') {
    record(state, { name: testName, passed: true, error: null });
    return;
  }
  // The label is taken now: the script that started the test owns it.
  const label = state.label;
  const settled = new Promise<void>((done) => {
    const finish = (passed: boolean, error: string | null) => {
      state.tests.push({ name: testName, passed, error, script: label });
      done();
    };
    try {
      then.call(
        outcome,
        () => finish(true, null),
        (reason: unknown) => finish(false, errorMessage(reason)),
      );
    } catch (e) {
      finish(false, errorMessage(e));
    }
  });
  state.pending.push(settled);
}

function requestInterface(state: RunState) {
  const { input } = state;
  const request = input.request;
  const url = {
    toString: () => request.url,
    getHost: () => urlPart(replaceIn(input, request.url), 'host'),
    getPath: () => urlPart(replaceIn(input, request.url), 'pathname'),
  };
  const body = {
    get mode() {
      return request.body.mode || 'none';
    },
    get raw() {
      return request.body.raw;
    },
    set raw(value: unknown) {
      request.body.raw = toText(value);
    },
    update(value: unknown): void {
      const hasRaw = value !== null && typeof value === 'object' && 'raw' in value;
      request.body.raw = typeof value === 'string' ? value : toText(hasRaw ? (value as { raw: unknown }).raw : value);
      if (!request.body.mode || request.body.mode === 'none') request.body.mode = 'raw';
    },
  };
  return {
    get method() {
      return request.method;
    },
    set method(value: unknown) {
      request.method = toText(value).toUpperCase();
    },
    get name() {
      return input.requestName;
    },
    get url(): unknown {
      return url;
    },
    set url(value: unknown) {
      request.url = toText(value);
    },
    headers: headerList(request.headers),
    body,
  };
}

function urlPart(text: string, part: 'host' | 'pathname'): string {
  try {
    return new URL(text)[part];
  } catch {
    return '';
  }
}

export function pmFor(state: RunState) {
  const { input } = state;
  const variables = {
    get: (name: unknown) => resolve(input, toText(name)),
    has: (name: unknown) => resolve(input, toText(name)) !== undefined,
    set: (name: unknown, value: unknown) => void input.local.set(toText(name), toText(value)),
    unset: (name: unknown) => void input.local.delete(toText(name)),
    toObject: () => Object.fromEntries([...input.globals, ...input.environment, ...input.iterationData, ...input.local]),
    replaceIn: (text: unknown) => replaceIn(input, text),
  };
  const setNextRequest = (name: unknown) => {
    state.nextRequest = { value: name === null ? null : toText(name) };
  };
  const test = (name: unknown, fn: unknown) => runTest(state, name, fn);
  test.skip = (name: unknown) => record(state, { name: `${toText(name)} (skipped)`, passed: true, error: null });

  const pm = {
    info: {
      eventName: input.phase === 'pre' ? 'prerequest' : 'test',
      requestName: input.requestName,
      iteration: input.iteration,
      iterationCount: input.iterationCount,
    },
    variables,
    collectionVariables: variables,
    environment: { ...savedScope(state, 'environment'), name: input.environmentName },
    globals: savedScope(state, 'globals'),
    iterationData: readOnlyScope(input.iterationData),
    request: requestInterface(state),
    response: input.response ? responseInterface(input.response) : undefined,
    test,
    expect: expectChain,
    execution: {
      skipRequest: () => void (state.skip = true),
      setNextRequest,
    },
    sendRequest: () => {
      throw new Error(SEND_REQUEST_MESSAGE);
    },
  };
  return { pm, postman: { setNextRequest } };
}
