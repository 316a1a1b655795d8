/**
 * Lossless JSON re-indentation: the request body's Beautify and the response's Pretty view.
 * Only white space between tokens changes; every string, number and literal is copied exactly
 * as written, so big integers, "1.50", "1e3", escapes and duplicate keys survive (a round
 * trip through JSON.parse and JSON.stringify would change all of them). The layout is the one
 * JSON.stringify gives with a two-space indent: one member or element per line, "key": value,
 * empty containers as {} and []. Validity is the engine's own JSON.parse, so what this accepts
 * is exactly what the rest of the client accepts.
 */

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;

// JSON's four white-space characters; the only ones that may stand between tokens.
function isJsonSpace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
}

/** The text re-indented with `indent` per level, or null when it is not valid JSON. */
export function reindentJson(text: string, indent = '  '): string | null {
  try {
    JSON.parse(text);
  } catch {
    return null;
  }
  const n = text.length;
  const breaks = ['\n'];
  const lineBreak = (depth: number): string => {
    while (breaks.length <= depth) breaks.push(breaks[breaks.length - 1] + indent);
    return breaks[depth];
  };
  // Appending to one string lets the engine keep the pieces as a rope and flatten it once;
  // a joined list and UTF-16 or UTF-8 buffers decoded at the end were no faster.
  let out = '';
  let depth = 0;
  let i = 0;
  while (i < n) {
    const c = text.charCodeAt(i);
    if (isJsonSpace(c)) {
      i++;
    } else if (c === QUOTE) {
      // The text is valid, so the string ends at the first quote preceded by an even number
      // of backslashes.
      let end = i;
      for (;;) {
        end = text.indexOf('"', end + 1);
        let slashes = 0;
        while (text.charCodeAt(end - 1 - slashes) === BACKSLASH) slashes++;
        if ((slashes & 1) === 0) break;
      }
      out += text.slice(i, end + 1);
      i = end + 1;
    } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      let next = i + 1;
      while (isJsonSpace(text.charCodeAt(next))) next++;
      const closer = text.charCodeAt(next);
      if (closer === CLOSE_OBJECT || closer === CLOSE_ARRAY) {
        out += c === OPEN_OBJECT ? '{}' : '[]';
        i = next + 1;
      } else {
        out += (c === OPEN_OBJECT ? '{' : '[') + lineBreak(++depth);
        i = next;
      }
    } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      out += lineBreak(--depth) + (c === CLOSE_OBJECT ? '}' : ']');
      i++;
    } else if (c === COMMA) {
      out += ',' + lineBreak(depth);
      i++;
    } else if (c === COLON) {
      out += ': ';
      i++;
    } else {
      // A number or a literal: everything up to the next delimiter.
      let end = i + 1;
      while (end < n) {
        const d = text.charCodeAt(end);
        if (d === COMMA || d === CLOSE_OBJECT || d === CLOSE_ARRAY || isJsonSpace(d)) break;
        end++;
      }
      out += text.slice(i, end);
      i = end;
    }
  }
  return out;
}
