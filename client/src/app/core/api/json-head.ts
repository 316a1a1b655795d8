/**
 * The head of a JSON text that is still arriving, so that a long list can be shown before the
 * rest of it is in: the text up to the last element complete within its first `limit`
 * characters of an array `depth` containers deep, with the containers open there closed after
 * it. Null when no element at that depth is complete.
 *
 * The text is only scanned, never parsed: strings are followed with their escapes, so that a
 * bracket, comma or quote inside one counts for nothing, and the scan stops at the first closing
 * bracket that does not match. Whatever the text, the head is null or a prefix of it with
 * closing brackets; the caller parses it and checks its shape, as it does the whole reply.
 */
export function jsonHead(text: string, depth: number, limit: number): string | null {
  const end = Math.min(text.length, limit);
  // The containers open at each point, by their opening character's code.
  const open: number[] = [];
  let cut = -1;
  let closers = '';
  for (let i = 0; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      i = stringEnd(text, i + 1, end);
      if (i === end) break;
    } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
      open.push(c);
    } else if (c === COMMA) {
      // The element before the comma is complete.
      if (open.length === depth && open[depth - 1] === OPEN_ARRAY) {
        cut = i;
        closers = closing(open);
      }
    } else if (c === CLOSE_ARRAY || c === CLOSE_OBJECT) {
      if (open.pop() !== (c === CLOSE_ARRAY ? OPEN_ARRAY : OPEN_OBJECT)) break;
      // A container element just ended, or the array itself (all its elements complete).
      const inArray = open.length === depth && open[depth - 1] === OPEN_ARRAY;
      if (inArray || (open.length === depth - 1 && c === CLOSE_ARRAY)) {
        cut = i + 1;
        closers = closing(open);
      }
    }
  }
  return cut < 0 ? null : text.slice(0, cut) + closers;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

// The position of the quote that closes the string whose text starts at `from`, or `end`.
function stringEnd(text: string, from: number, end: number): number {
  for (let i = from; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === BACKSLASH) i++;
    else if (c === QUOTE) return i;
  }
  return end;
}

function closing(open: readonly number[]): string {
  let out = '';
  for (let k = open.length - 1; k >= 0; k--) out += open[k] === OPEN_ARRAY ? ']' : '}';
  return out;
}
