/**
 * The runner's data file: its text as the rows of a run, one iteration per row, or the
 * sentence that says why it cannot be used. JSON must be a list of objects (a null element
 * is an empty row); other values are refused rather than split into characters or indexes.
 * A JSON syntax error is told in a sentence of ours, with the line when the parser names a place.
 */
import { parseCsv } from './csv';

export type DataRow = Record<string, string>;

export const LIST_OF_OBJECTS = 'The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].';
export const NO_DATA_ROWS = 'The file has no data rows.';
export const TOO_MANY_ROWS = 'Use up to 1,000 rows per run.';
export const UNREADABLE_DATA = 'Could not read the file.';
export const NOT_JSON = 'The file is not valid JSON.';
export const MAX_DATA_ROWS = 1000;

export type DataFileResult = { rows: DataRow[] } | { error: string };

/** A reason the file cannot be used, already worded for the user. */
class Refused extends Error {}

/**
 * The line a parser's message points at. Engines word it differently (V8 "at position 19",
 * Gecko "at line 4 column 1 of the JSON data", WebKit names no place), so this is read from
 * the message as a detail only; without one the sentence simply has no line.
 */
function syntaxErrorLine(message: string, text: string): number | null {
  const line = /at line (\d+) column \d+ of the JSON data/.exec(message);
  if (line) return Number(line[1]);
  const position = /in JSON at position (\d+)/.exec(message);
  if (!position) return null;
  return text.slice(0, Number(position[1])).split(/\r\n|\r|\n/).length;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (e) {
    const line = e instanceof Error ? syntaxErrorLine(e.message, text) : null;
    throw new Refused(line === null ? NOT_JSON : `The file is not valid JSON: check line ${line}.`);
  }
}

function jsonRows(text: string): DataRow[] {
  const value = parseJson(text);
  if (!Array.isArray(value)) throw new Refused(LIST_OF_OBJECTS);
  return value.map((element: unknown) => {
    if (element === null) return {};
    if (typeof element !== 'object' || Array.isArray(element)) throw new Refused(LIST_OF_OBJECTS);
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
    return { error: e instanceof Refused ? e.message : UNREADABLE_DATA };
  }
}
