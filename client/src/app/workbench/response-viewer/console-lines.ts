/**
 * Which console lines the Tests section draws. A run keeps up to 500 lines of up to 20,000
 * characters; wrapping all of them in one block held the page for seconds. So the console
 * draws at most `LISTED_LOG_LINES_MAX` lines, the first ones in the order they were logged,
 * each cut after `LOG_LINE_CHARS_MAX` characters with a note of how many more it has, and a
 * line under the console says how many lines are not listed, as the test list does.
 */
import type { ScriptLog } from '../../../script-protocol';

/** Lines drawn at most, as many as the test list's rows. */
export const LISTED_LOG_LINES_MAX = 100;
/** Characters drawn of one line: half a dozen wrapped rows of a wide section. */
export const LOG_LINE_CHARS_MAX = 500;

export interface ConsoleLine extends ScriptLog {
  /** After a cut text, the note that says how much more it holds; null for a whole one. */
  more: string | null;
}

export interface ConsoleLines {
  lines: ConsoleLine[];
  /** How many lines are not listed. */
  hidden: number;
}

/** The lines to draw: the first ones up to the cap, each text cut to its share. */
export function consoleLines(logs: readonly ScriptLog[], max = LISTED_LOG_LINES_MAX, chars = LOG_LINE_CHARS_MAX): ConsoleLines {
  const lines = logs.slice(0, max).map((log): ConsoleLine => {
    if (log.text.length <= chars) return { ...log, more: null };
    // A cut between the halves of a surrogate pair would leave half a character.
    const end = /[\uD800-\uDBFF]/.test(log.text[chars - 1]) ? chars - 1 : chars;
    // Counted as the sandbox counts the 20,000 characters it keeps: in UTF-16 code units.
    const rest = log.text.length - end;
    return { ...log, text: log.text.slice(0, end), more: rest === 1 ? '… (1 more character)' : `… (${rest} more characters)` };
  });
  return { lines, hidden: logs.length - lines.length };
}

/** The line under a capped console, or null when every line is listed. */
export function hiddenLinesLine({ hidden }: ConsoleLines): string | null {
  if (hidden === 0) return null;
  return hidden === 1 ? '1 more line is not listed.' : `${hidden} more lines are not listed.`;
}
