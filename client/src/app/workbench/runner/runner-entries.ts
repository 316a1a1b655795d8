/**
 * The requests of a collection, or of one of its folders, in the order a run takes them:
 * depth first, siblings by `sort_order` then `id`, each with the path of folders between the
 * starting point and it. Also the summary and the results file of a run's rows.
 */
import type { CollectionItem } from '../../core/model/collection-list';
import type { RunSummary, RunnerEntry, RunnerRow } from './runner-types';

export function collectEntries(items: readonly CollectionItem[], collectionId: number, folderId: number | null): RunnerEntry[] {
  const children = new Map<number, CollectionItem[]>();
  for (const item of items) {
    if (item.collection_id !== collectionId) continue;
    const parent = item.parent_id ?? 0;
    const list = children.get(parent);
    if (list) list.push(item);
    else children.set(parent, [item]);
  }
  for (const list of children.values()) list.sort((a, b) => a.sort_order - b.sort_order || a.id - b.id);
  const out: RunnerEntry[] = [];
  // A folder is visited once, whatever the stored parents say.
  const seen = new Set<number>();
  const walk = (parent: number, path: string[]) => {
    for (const item of children.get(parent) ?? []) {
      if (item.type === 'folder') {
        if (seen.has(item.id)) continue;
        seen.add(item.id);
        walk(item.id, [...path, item.name]);
      } else {
        out.push({ id: item.id, name: item.name, method: item.method || 'GET', path: path.join(' / '), selected: true });
      }
    }
  };
  walk(folderId ?? 0, []);
  return out;
}

/**
 * A row whose request went out and was answered: what "sent" counts. A skipped request and one
 * that failed before or while sending (no address, no connection) were not; failures count
 * among the errors instead.
 */
export function answered(row: RunnerRow): boolean {
  return row.status !== null;
}

export function rowFailed(row: RunnerRow): boolean {
  return row.error !== null || row.errors.length > 0 || row.tests.some((t) => !t.passed);
}

export function summarize(rows: readonly RunnerRow[]): RunSummary {
  let passed = 0;
  let failed = 0;
  let errors = 0;
  let timeSum = 0;
  let timed = 0;
  for (const row of rows) {
    for (const t of row.tests)
      if (t.passed) passed++;
      else failed++;
    if (row.error !== null || row.errors.length > 0) errors++;
    if (row.time !== null) {
      timeSum += row.time;
      timed++;
    }
  }
  return { passed, failed, errors, avg: timed === 0 ? 0 : Math.round(timeSum / timed) };
}

/** The downloaded results of a run. */
export function runResults(title: string, environment: string | null, rows: readonly RunnerRow[], now = new Date()) {
  return {
    collection: title,
    environment,
    ran_at: now.toISOString(),
    summary: summarize(rows),
    results: rows.map((r) => ({
      iteration: r.iteration + 1,
      name: r.name,
      method: r.method,
      status: r.status,
      time_ms: r.time,
      skipped: r.skipped,
      error: r.error,
      tests: r.tests.map((t) => ({ name: t.name, passed: t.passed, error: t.error })),
      script_errors: r.errors.map((e) => ({ script: e.script, message: e.message })),
    })),
  };
}

/** A number field's value rounded into its limits; anything not finite gives the lower limit. */
export function clamp(value: unknown, min: number, max: number): number {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n)) return min;
  return Math.min(max, Math.max(min, Math.round(n)));
}
