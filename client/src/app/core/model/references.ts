/**
 * Variable references in text: the one `{{name}}` scanner, for the workbench's variables and the
 * snippet generator alike.
 */

/** One `{{name}}` occurrence: offsets into the text (end exclusive) and the name inside. */
export interface VariableReference {
  start: number;
  end: number;
  /** Without the white space around it; white space inside it is kept. */
  name: string;
}

// JavaScript's \s: the names are compared with what the backend and the scripts' regular
// expression take as white space, so the set must be exactly this one.
function isSpace(c: number): boolean {
  return (
    (c >= 0x09 && c <= 0x0d) ||
    c === 0x20 ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

const OPEN = 0x7b;
const CLOSE = 0x7d;

/**
 * Every reference in the text, left to right and without overlap: two opening braces, optional
 * white space, a name of one or more characters none of which is a brace (as few as possible),
 * optional white space, two closing braces — the matches of /\{\{\s*([^{}]+?)\s*\}\}/g.
 * Scanned by hand in one pass: that expression backtracks quadratically over long runs of
 * white space, and bodies reach megabytes.
 */
export function findReferences(text: string): VariableReference[] {
  const found: VariableReference[] = [];
  let at = text.indexOf('{{');
  while (at !== -1) {
    const inner = at + 2;
    let close = inner;
    while (close < text.length) {
      const c = text.charCodeAt(close);
      if (c === OPEN || c === CLOSE) break;
      close++;
    }
    if (close === inner) {
      // "{{" followed by a brace: the next candidate may start one character later ("{{{x}}").
      at = text.indexOf('{{', at + 1);
      continue;
    }
    if (text.charCodeAt(close) === CLOSE && text.charCodeAt(close + 1) === CLOSE) {
      // Leading white space goes to the first \s*, but the name keeps at least one character;
      // the lazy name then ends at the last character that is not white space.
      let from = inner;
      while (from < close - 1 && isSpace(text.charCodeAt(from))) from++;
      let to = close;
      while (to > from + 1 && isSpace(text.charCodeAt(to - 1))) to--;
      found.push({ start: at, end: close + 2, name: text.slice(from, to) });
      at = text.indexOf('{{', close + 2);
    } else {
      // No match can start before the brace that ended the run: everything up to it is plain.
      at = text.indexOf('{{', close);
    }
  }
  return found;
}
