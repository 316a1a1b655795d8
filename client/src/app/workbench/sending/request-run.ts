/**
 * One run of one request, the same for a tab's send and for a request of a collection run:
 * the pre-request scripts (their changes go into what is sent; their writes are saved, and
 * the values read again, before the send), the send through the workbench's route, the day's
 * counter it reports, the post-response scripts on a response (their writes saved), and the
 * report of every script line. All it needs of the workbench comes through one `RunPort`.
 *
 * Never throws: a refused route is a value of the end. An abort before the answer drops the
 * run: nothing more goes out and a send under way is no longer awaited; once the answer is
 * in, the post-response phase runs to its end, since its writes are already the user's.
 */
import { EmptyError, type Observable, firstValueFrom, fromEvent, takeUntil } from 'rxjs';
import type { ClientRequest } from '../../core/model/request';
import type { ScriptContext, ScriptLog, ScriptResult, ScriptWrite } from '../../../script-protocol';
import { type ScriptReport, type SendInput, type SendOutcome, type SendResult, type SendUsage, emptyScriptReport } from './records';
import { type PhaseScripts, type ScriptVars, type ScriptedItem, afterPreRequest, scriptResponse, toScriptRequest } from './send-scripts';

/** What a run needs of the workbench it runs in. */
export interface RunPort {
  /** The workspace sends go to. */
  workspaceId(): number;
  /** The active environment; null for none. */
  environmentId(): number | null;
  /** The item's scripts by phase, the collection's before the request's. */
  scriptsFor(item: ScriptedItem): PhaseScripts;
  /** The environment's and the globals' values as scripts read them, as they are now. */
  scriptVars(): ScriptVars;
  /** Runs one phase of scripts; always resolves. */
  runScripts(context: ScriptContext): Promise<ScriptResult>;
  /** Saves what scripts wrote and appends what happened to `logs`; never fails. */
  applyScriptWrites(writes: readonly ScriptWrite[], logs: ScriptLog[]): Promise<void>;
  /** Sends through the current route; nothing goes out before it is subscribed to. */
  send(input: SendInput): Observable<SendResult>;
  /** Takes the day's send counter a send reported. */
  takeUsage(usage: SendUsage): void;
}

/** The iteration of a collection run that a request runs in. */
export interface RunIteration {
  /** The data file's row; its values go out as local values, under the scripts' own. */
  data: Record<string, string>;
  /** From 0. */
  index: number;
  count: number;
}

/** One request to run. */
export interface RunJob {
  /** The request as it stands, with the collection whose scripts run before its own. */
  item: { collection_id: number; request: ClientRequest };
  /** The saved request's id; null for an unsaved tab. */
  itemId: number | null;
  /** The name scripts see. */
  requestName: string;
  /** Chosen files by part name. */
  files: ReadonlyMap<string, File>;
  /** The local values the scripts start from. */
  local: Record<string, string>;
  /** Set for a request of a collection run. */
  iteration?: RunIteration;
  /** Aborting it before the answer drops the run. */
  signal?: AbortSignal;
}

/** What the scripts of a run left behind. */
export interface RunLeft {
  /** Every script's lines and errors, and the post-response tests. */
  report: ScriptReport;
  /** Whether the item has scripts in either phase. */
  scripted: boolean;
  /** The local values after the last phase that ran. */
  local: Record<string, string>;
  /** The next request a script chose: a name, null to end the iteration, undefined for none. */
  next: string | null | undefined;
}

/** How a run ended. */
export type RunEnd =
  | { kind: 'dropped' }
  | (RunLeft & { kind: 'skipped' })
  | (RunLeft & { kind: 'refused'; failure: unknown })
  | (RunLeft & { kind: 'answered'; outcome: SendOutcome });

/** Runs one request through both script phases and the route; see the module's contract. */
export async function runRequest(port: RunPort, job: RunJob): Promise<RunEnd> {
  const { signal } = job;
  const scripts = port.scriptsFor(job.item);
  const left: RunLeft = {
    report: emptyScriptReport(),
    scripted: scripts.pre.length > 0 || scripts.test.length > 0,
    local: job.local,
    next: undefined,
  };
  const iteration = job.iteration;
  const base = {
    requestName: job.requestName,
    ...(iteration ? { iterationData: iteration.data, iteration: iteration.index, iterationCount: iteration.count } : {}),
  };
  let request = job.item.request;

  if (scripts.pre.length > 0) {
    const pre = await port.runScripts({
      ...base,
      phase: 'pre',
      scripts: scripts.pre,
      request: toScriptRequest(request),
      local: left.local,
      ...port.scriptVars(),
    });
    left.report.logs.push(...pre.logs);
    left.report.errors.push(...pre.errors);
    left.local = pre.local;
    request = afterPreRequest(request, pre.request);
    // Saved before the send, so this send's substitution already sees the values.
    await port.applyScriptWrites(pre.writes, left.report.logs);
    if (pre.nextRequest !== undefined) left.next = pre.nextRequest;
    if (signal?.aborted) return { kind: 'dropped' };
    if (pre.skip) return { ...left, kind: 'skipped' };
  }

  const answer = await awaitAnswer(
    port.send({
      workspaceId: port.workspaceId(),
      itemId: job.itemId,
      request,
      files: job.files,
      variables: { ...iteration?.data, ...left.local },
      environmentId: port.environmentId(),
    }),
    signal,
  );
  if (answer === null) return { kind: 'dropped' };
  if ('failure' in answer) return { ...left, kind: 'refused', failure: answer.failure };
  const outcome = answer.result.data;
  if (outcome.usage) port.takeUsage(outcome.usage);

  if (scripts.test.length > 0 && outcome.response) {
    const test = await port.runScripts({
      ...base,
      phase: 'test',
      scripts: scripts.test,
      request: toScriptRequest(request),
      local: left.local,
      // Read again: the pre-request phase may have changed them.
      ...port.scriptVars(),
      response: scriptResponse(outcome.response),
    });
    left.report.logs.push(...test.logs);
    left.report.errors.push(...test.errors);
    left.report.tests.push(...test.tests);
    left.local = test.local;
    await port.applyScriptWrites(test.writes, left.report.logs);
    if (test.nextRequest !== undefined) left.next = test.nextRequest;
  }
  return { ...left, kind: 'answered', outcome };
}

/** The route's first answer or its failure; null once aborted, which unsubscribes from the route. */
async function awaitAnswer(
  send: Observable<SendResult>,
  signal?: AbortSignal,
): Promise<{ result: SendResult } | { failure: unknown } | null> {
  const until = signal ? send.pipe(takeUntil(fromEvent(signal, 'abort'))) : send;
  try {
    return { result: await firstValueFrom(until) };
  } catch (failure) {
    return signal?.aborted && failure instanceof EmptyError ? null : { failure };
  }
}
