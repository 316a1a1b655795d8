// Runs the scripts of one context in order and builds the one reply. Each script is the
// body of a function of (pm, postman, console, tests, responseBody, responseCode); an error
// in one, a syntax error included, becomes a ScriptError for it and the next one still
// runs. A script's asynchronous tests settle before its `tests` object is read and before
// the next script starts.
import type { ScriptError, ScriptResult } from '../script-protocol';
import type { RunInput } from './context';
import { consoleFor, newRunState, pmFor, type RunState } from './pm';
import { errorLine, toText } from './text';

const PARAMETERS = ['pm', 'postman', 'console', 'tests', 'responseBody', 'responseCode'];

export async function runScripts(input: RunInput): Promise<ScriptResult> {
  const state = newRunState(input);
  const errors: ScriptError[] = [];
  const { pm, postman } = pmFor(state);
  const console = consoleFor(state);
  const response = input.response;
  const responseBody = response ? response.body : undefined;
  const responseCode = response ? { code: response.code, name: response.status } : undefined;

  for (const script of input.scripts) {
    state.label = script.label;
    state.pending = [];
    const tests: Record<string, unknown> = {};
    try {
      const body = new Function(...PARAMETERS, script.code);
      body(pm, postman, console, tests, responseBody, responseCode);
    } catch (e) {
      errors.push({ script: script.label, message: errorLine(e) });
    }
    await settleAll(state);
    collectTests(state, tests);
  }
  return reply(state, errors);
}

/** Waits for the running script's tests, including tests that they start in turn. */
async function settleAll(state: RunState): Promise<void> {
  while (state.pending.length > 0) {
    const waiting = state.pending;
    state.pending = [];
    await Promise.all(waiting);
  }
}

function collectTests(state: RunState, tests: Record<string, unknown>): void {
  for (const name of Object.keys(tests)) {
    let passed = false;
    try {
      passed = Boolean(tests[name]);
    } catch {
      // A throwing getter is a failed test.
    }
    state.tests.push({ name, passed, error: passed ? null : `tests["${name}"] was false`, script: state.label });
  }
}

function reply(state: RunState, errors: ScriptError[]): ScriptResult {
  const { input } = state;
  const result: ScriptResult = {
    request: input.request,
    local: Object.fromEntries([...input.local].map(([k, v]) => [k, toText(v)])),
    writes: state.writes,
    logs: state.logs,
    tests: state.tests,
    errors,
    skip: state.skip,
  };
  if (state.nextRequest) result.nextRequest = state.nextRequest.value;
  return result;
}
