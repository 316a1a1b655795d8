// The script sandbox worker (`script-sandbox.js`): a dedicated worker made for one phase of
// one send. At load it keeps its own way to answer and locks the network off; its first
// message is a ScriptContext, answered with one ScriptResult. When the lock-down does not
// hold, no script runs and every script gets an error saying what stayed open.
import type { ScriptResult } from '../script-protocol';
import { readContext, type RunInput } from './context';
import { liveFacilities, lockNetwork } from './lockdown';
import { runScripts } from './run-scripts';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const answer = scope.postMessage.bind(scope);
// Compiled by the Function constructor, as a script could: module loading must be refused.
const loadModule = new Function('return import("data:text/javascript,export default 0")') as () => Promise<unknown>;

lockNetwork(scope);

function notRun(input: RunInput, open: string[]): ScriptResult {
  const message = `The script did not run: the sandbox could not shut off ${open.join(', ')}.`;
  return {
    request: input.request,
    local: Object.fromEntries(input.local),
    writes: [],
    logs: [],
    tests: [],
    errors: input.scripts.map((s) => ({ script: s.label, message })),
    skip: false,
  };
}

scope.onmessage = async (event: MessageEvent) => {
  scope.onmessage = null;
  try {
    const input = readContext(event.data);
    const open = await liveFacilities(scope, loadModule);
    answer(open.length > 0 ? notRun(input, open) : await runScripts(input));
  } catch (e) {
    // Only a script that broke the built-ins gets here; thrown from a task, the error
    // reaches the runner as the worker's error event instead of a silent rejection.
    setTimeout(() => {
      throw e;
    });
  }
};
