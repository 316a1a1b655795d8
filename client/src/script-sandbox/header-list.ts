// The header list that scripts see as `pm.request.headers` and `pm.response.headers`:
// an interface over a list of rows, names compared without regard to case. A row is live
// unless its `enabled` is false; lookups see live rows only, changes reach every row.
import { toText } from './text';

export interface HeaderRow {
  key: string;
  value: string;
  description?: string;
  enabled?: boolean;
}

export interface HeaderPair {
  key: string;
  value: string;
}

const sameName = (row: HeaderRow, name: unknown) => row.key.toLowerCase() === toText(name).toLowerCase();
const isLive = (row: HeaderRow) => row.enabled !== false;
const pair = (row: HeaderRow): HeaderPair => ({ key: row.key, value: row.value });

function newRow(header: unknown): HeaderRow {
  const given = (header ?? {}) as { key?: unknown; value?: unknown };
  return { key: toText(given.key), value: toText(given.value), description: '', enabled: true };
}

/** The list interface over `rows`, which it changes in place. */
export function headerList(rows: HeaderRow[]) {
  return {
    get(name: unknown): string | undefined {
      return rows.find((row) => isLive(row) && sameName(row, name))?.value;
    },
    has(name: unknown): boolean {
      return rows.some((row) => isLive(row) && sameName(row, name));
    },
    add(header: unknown): void {
      rows.push(newRow(header));
    },
    upsert(header: unknown): void {
      const row = newRow(header);
      const existing = rows.find((r) => sameName(r, row.key));
      if (!existing) {
        rows.push(row);
        return;
      }
      existing.value = row.value;
      existing.enabled = true;
    },
    remove(name: unknown): void {
      for (let i = rows.length - 1; i >= 0; i--) {
        if (sameName(rows[i], name)) rows.splice(i, 1);
      }
    },
    toObject(): Record<string, string> {
      const out: Record<string, string> = {};
      for (const row of rows.filter(isLive)) {
        for (const key of Object.keys(out)) if (sameName(row, key)) delete out[key];
        Object.defineProperty(out, row.key, { value: row.value, enumerable: true, writable: true, configurable: true });
      }
      return out;
    },
    each(fn: (header: HeaderPair) => void): void {
      for (const row of rows.filter(isLive)) fn(pair(row));
    },
    all(): HeaderPair[] {
      return rows.filter(isLive).map(pair);
    },
  };
}
