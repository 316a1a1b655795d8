/**
 * One request of one run iteration: its saved details (never an open tab's unsaved draft),
 * the pre-request scripts, the send through the workbench's route choice, the post-response
 * scripts, and the scripts' writes saved after each phase. Every failure ends up in the row;
 * nothing here throws.
 */
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import type { ClientRequest } from '../../core/model/request';
import type { SendInput, SendResult, SendUsage } from '../sending/records';
import { type PhaseScripts, type ScriptVars, afterPreRequest, scriptResponse, toScriptRequest } from '../sending/send-scripts';
import type { ScriptContext, ScriptLog, ScriptResult, ScriptWrite } from '../scripts/script-protocol';
import type { ItemDetail } from '../state/collection-types';
import type { OneRun } from './run-loop';
import type { DataRow } from './data-file';
import type { ItemDetails } from './item-details';
import type { NextRequest, RunnerEntry, RunnerRow } from './runner-types';

export const NO_DETAILS = 'This request has no details.';
export const NO_RESPONSE = 'No response.';

/** What a run needs of the workbench. */
export interface RunHost {
  workspaceId: () => number;
  environmentId: () => number | null;
  scriptsFor: (item: ItemDetail) => PhaseScripts;
  scriptVars: () => ScriptVars;
  runScripts: (context: ScriptContext) => Promise<ScriptResult>;
  applyScriptWrites: (writes: readonly ScriptWrite[], logs: ScriptLog[]) => Promise<void>;
  send: (input: SendInput) => Promise<SendResult>;
  takeUsage: (usage: SendUsage) => void;
}

/** What stays the same for every request of a run. */
export interface RunScope {
  host: RunHost;
  /** The saved details of the run's requests. */
  details: ItemDetails;
  dataRows: readonly DataRow[];
  iterationCount: number;
}

function newRow(entry: RunnerEntry, iteration: number): RunnerRow {
  const { id, name, method } = entry;
  return {
    iteration,
    id,
    name,
    method,
    status: null,
    statusText: '',
    time: null,
    tests: [],
    errors: [],
    logs: [],
    error: null,
    skipped: false,
  };
}

export async function runOne(scope: RunScope, entry: RunnerEntry, iteration: number, localIn: Record<string, string>): Promise<OneRun> {
  const { host, details } = scope;
  const row = newRow(entry, iteration);
  let local = localIn;
  let next: NextRequest = undefined;
  const done = (): OneRun => ({ row, local, next });

  let item: ItemDetail;
  try {
    item = await details.get(entry.id);
  } catch (failure) {
    row.error = apiErrorMessage(failure as ApiFailure);
    return done();
  }
  if (!item.request) {
    row.error = NO_DETAILS;
    return done();
  }
  const data = scope.dataRows[iteration] ?? {};
  const scripts = host.scriptsFor(item);
  const base = {
    requestName: entry.name,
    iterationData: data,
    iteration,
    iterationCount: scope.iterationCount,
  };
  let request: ClientRequest = item.request;

  if (scripts.pre.length > 0) {
    const pre = await host.runScripts({
      ...base,
      phase: 'pre',
      scripts: scripts.pre,
      request: toScriptRequest(request),
      local,
      ...host.scriptVars(),
    });
    row.logs.push(...pre.logs);
    row.errors.push(...pre.errors);
    local = pre.local;
    request = afterPreRequest(request, pre.request);
    await host.applyScriptWrites(pre.writes, row.logs);
    if (pre.nextRequest !== undefined) next = pre.nextRequest;
    if (pre.skip) {
      row.skipped = true;
      return done();
    }
  }

  let result: SendResult;
  try {
    result = await host.send({
      workspaceId: host.workspaceId(),
      itemId: entry.id,
      request,
      files: new Map(),
      variables: { ...data, ...local },
      environmentId: host.environmentId(),
    });
  } catch (failure) {
    row.error = apiErrorMessage(failure as ApiFailure);
    return done();
  }
  const outcome = result.data;
  if (outcome.usage) host.takeUsage(outcome.usage);
  const response = outcome.response;
  if (!response) {
    row.error = outcome.error?.message || NO_RESPONSE;
    return done();
  }
  row.status = response.status;
  row.statusText = response.status_text;
  row.time = response.time_ms;

  if (scripts.test.length > 0) {
    const test = await host.runScripts({
      ...base,
      phase: 'test',
      scripts: scripts.test,
      request: toScriptRequest(request),
      local,
      ...host.scriptVars(),
      response: scriptResponse(response),
    });
    row.logs.push(...test.logs);
    row.errors.push(...test.errors);
    row.tests.push(...test.tests);
    local = test.local;
    await host.applyScriptWrites(test.writes, row.logs);
    if (test.nextRequest !== undefined) next = test.nextRequest;
  }
  return done();
}
