// One script phase in a fresh sandbox worker: the worker lives until its first message,
// its first error or the time limit, and is ended then, whatever happened, so a script
// never keeps running in the background. The promise always resolves with a ScriptResult;
// when the worker fails, nothing the scripts did survives and one error says why.
import { fallbackResult, readScriptReply, UNREADABLE_REPLY } from './script-reply';
import { SCRIPT_WORKER_FILE, type ScriptContext, type ScriptResult } from '../../../script-protocol';

export const NO_WORKERS = 'Scripts could not start in this browser.';
export const WORKER_FAILED = 'The script stopped with an error.';

/** The part of a dedicated worker that a phase uses. */
export interface PhaseWorker {
  onmessage: ((event: MessageEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: unknown): void;
  terminate(): void;
}

export interface PhaseOptions {
  /** Makes the worker; may throw when the browser refuses. */
  startWorker: () => PhaseWorker;
  timeoutMs: number;
}

/** A classic worker from the sandbox file beside the page's entry; throws when refused. */
export function startSandboxWorker(): PhaseWorker {
  return new Worker(new URL(SCRIPT_WORKER_FILE, document.baseURI), { name: 'script-sandbox' });
}

export function timeoutMessage(timeoutMs: number): string {
  return `Stopped after ${Math.round(timeoutMs / 1000)} seconds. Check for an endless loop.`;
}

export function runScriptPhase(context: ScriptContext, options: PhaseOptions): Promise<ScriptResult> {
  const scripts = context.scripts.filter((s) => s.code.trim() !== '');
  if (scripts.length === 0) return Promise.resolve(fallbackResult(context));
  const ran: ScriptContext = { ...context, scripts };
  const first = scripts[0].label;

  return new Promise((deliver) => {
    let worker: PhaseWorker;
    let done = false;
    // The first of reply, error and time limit wins; the worker is ended at once.
    const finish = (result: ScriptResult) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      worker.terminate();
      deliver(result);
    };
    const failed = (script: string, message: string) => finish(fallbackResult(context, [{ script, message }]));

    try {
      worker = options.startWorker();
    } catch {
      deliver(fallbackResult(context, [{ script: first, message: NO_WORKERS }]));
      return;
    }
    const timer = setTimeout(() => failed(scripts.map((s) => s.label).join(', '), timeoutMessage(options.timeoutMs)), options.timeoutMs);
    worker.onmessage = (event) => {
      let result: ScriptResult;
      try {
        result = readScriptReply(event.data, ran);
      } catch {
        result = fallbackResult(context, [{ script: first, message: UNREADABLE_REPLY }]);
      }
      finish(result);
    };
    worker.onmessageerror = () => failed(first, UNREADABLE_REPLY);
    worker.onerror = (event) => {
      // The page's own error reporting has nothing to add about a user's script.
      event.preventDefault();
      failed(first, event.message || WORKER_FAILED);
    };
    try {
      worker.postMessage(JSON.parse(JSON.stringify(ran)));
    } catch {
      failed(first, NO_WORKERS);
    }
  });
}
