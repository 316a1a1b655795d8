/**
 * The runner's data file: its text as the rows of a run, one iteration per row, or the
 * sentence that says why it cannot be used. JSON must be a list of objects (a null element
 * is an empty row); other values are refused rather than split into characters or indexes.
 */
import { parseCsv } from './csv';

export type DataRow = Record<string, string>;

export const LIST_OF_OBJECTS = 'The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].';
export const NO_DATA_ROWS = 'The file has no data rows.';
export const TOO_MANY_ROWS = 'Use up to 1,000 rows per run.';
export const UNREADABLE_DATA = 'Could not read the file.';
export const MAX_DATA_ROWS = 1000;

export type DataFileResult = { rows: DataRow[] } | { error: string };

function jsonRows(text: string): DataRow[] {
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) throw new Error(LIST_OF_OBJECTS);
  return value.map((element: unknown) => {
    if (element === null) return {};
    if (typeof element !== 'object' || Array.isArray(element)) throw new Error(LIST_OF_OBJECTS);
    const row: DataRow = {};
    for (const [key, v] of Object.entries(element as Record<string, unknown>)) row[key] = typeof v === 'string' ? v : JSON.stringify(v);
    return row;
  });
}

export function readDataFile(name: string, text: string): DataFileResult {
  try {
    const rows = /\.json$/i.test(name) || text.trim().startsWith('[') ? jsonRows(text) : parseCsv(text);
    if (rows.length === 0) return { error: NO_DATA_ROWS };
    if (rows.length > MAX_DATA_ROWS) return { error: TOO_MANY_ROWS };
    return { rows };
  } catch (e) {
    const message = e instanceof Error ? e.message : '';
    return { error: message || UNREADABLE_DATA };
  }
}
