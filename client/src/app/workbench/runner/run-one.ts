/**
 * One request of one run iteration: its saved details (never an open tab's unsaved draft)
 * run through the workbench's request pipeline (scripts, send, scripts), and the row made of
 * what it left. Every failure ends up in the row; nothing here throws.
 */
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { type RunPort, runRequest } from '../sending/request-run';
import type { ItemDetail } from '../collections-tree/collection-types';
import type { OneRun } from './run-loop';
import type { DataRow } from './data-file';
import type { ItemDetails } from './item-details';
import type { RunnerEntry, RunnerRow } from './runner-types';

export const NO_DETAILS = 'This request has no details.';
export const NO_RESPONSE = 'No response.';

/** What stays the same for every request of a run. */
export interface RunScope {
  /** The workbench the run sends in. */
  port: RunPort;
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
  const row = newRow(entry, iteration);
  const unchanged = (): OneRun => ({ row, local: localIn, next: undefined });

  let item: ItemDetail;
  try {
    item = await scope.details.get(entry.id);
  } catch (failure) {
    row.error = apiErrorMessage(failure as ApiFailure);
    return unchanged();
  }
  const request = item.request;
  if (!request) {
    row.error = NO_DETAILS;
    return unchanged();
  }
  const end = await runRequest(scope.port, {
    item: { collection_id: item.collection_id, request },
    itemId: entry.id,
    requestName: entry.name,
    files: new Map(),
    local: localIn,
    iteration: { data: scope.dataRows[iteration] ?? {}, index: iteration, count: scope.iterationCount },
  });
  // A run is never aborted: the loop stops between requests, not inside one.
  if (end.kind === 'dropped') return unchanged();
  row.logs.push(...end.report.logs);
  row.errors.push(...end.report.errors);
  row.tests.push(...end.report.tests);
  const done = (): OneRun => ({ row, local: end.local, next: end.next });
  if (end.kind === 'skipped') {
    row.skipped = true;
    return done();
  }
  if (end.kind === 'refused') {
    row.error = apiErrorMessage(end.failure as ApiFailure);
    return done();
  }
  const response = end.outcome.response;
  if (!response) {
    row.error = end.outcome.error?.message || NO_RESPONSE;
    return done();
  }
  row.status = response.status;
  row.statusText = response.status_text;
  row.time = response.time_ms;
  return done();
}
