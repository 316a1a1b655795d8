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
  // The result is written as UTF-16 code units into one growing buffer and turned into a
  // string once at the end: appending the pieces to a string (or joining a list of them) makes
  // millions of small strings, and collecting them took most of the time.
  const n = text.length;
  let out: Uint16Array = new Uint16Array(n + (n >> 1) + 64);
  let o = 0;
  let breaks: Uint16Array = new Uint16Array(0);
  let depth = 0;
  let i = 0;
  while (i < n) {
    const c = text.charCodeAt(i++);
    if (isJsonSpace(c)) continue;
    let lineAfter = -1;
    if (c === QUOTE) {
      const end = stringEnd(text, i);
      if (o + end - i + 1 > out.length) out = grow(out, o, end - i + 1);
      out[o++] = c;
      for (; i < end; i++) out[o++] = text.charCodeAt(i);
      continue;
    } else if (c === COMMA) {
      lineAfter = depth;
    } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      let d = text.charCodeAt(i);
      while (isJsonSpace(d)) d = text.charCodeAt(++i);
      if (d === CLOSE_OBJECT || d === CLOSE_ARRAY) {
        if (o + 2 > out.length) out = grow(out, o, 2);
        out[o++] = c;
        out[o++] = d;
        i++;
        continue;
      }
      lineAfter = ++depth;
    } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      const need = 1 + --depth * indent.length;
      if (need > breaks.length) breaks = lineBreaks(indent, depth + 8);
      if (o + need + 1 > out.length) out = grow(out, o, need + 1);
      out.set(breaks.subarray(0, need), o);
      o += need;
      out[o++] = c;
      continue;
    } else if (c === COLON) {
      if (o + 2 > out.length) out = grow(out, o, 2);
      out[o++] = c;
      out[o++] = SPACE;
      continue;
    }
    // A character of a number or literal, or a comma or opening bracket before its line break.
    if (o + 1 > out.length) out = grow(out, o, 1);
    out[o++] = c;
    if (lineAfter >= 0) {
      const need = 1 + lineAfter * indent.length;
      if (need > breaks.length) breaks = lineBreaks(indent, lineAfter + 8);
      if (o + need > out.length) out = grow(out, o, need);
      out.set(breaks.subarray(0, need), o);
      o += need;
    }
  }
  let result = '';
  for (let k = 0; k < o; k += CHUNK) {
    result += String.fromCharCode.apply(null, out.subarray(k, Math.min(o, k + CHUNK)) as unknown as number[]);
  }
  return result;
}

// Code units turned into text per call: well under every engine's limit on call arguments.
const CHUNK = 8192;
const SPACE = 0x20;

function grow(out: Uint16Array, used: number, extra: number): Uint16Array {
  const grown = new Uint16Array(Math.max(out.length * 2, used + extra));
  grown.set(out.subarray(0, used));
  return grown;
}

// A line break followed by `depth` indents, as code units; its prefixes serve every smaller depth.
function lineBreaks(indent: string, depth: number): Uint16Array {
  const text = '\n' + indent.repeat(depth);
  const units = new Uint16Array(text.length);
  for (let k = 0; k < text.length; k++) units[k] = text.charCodeAt(k);
  return units;
}

// Just past the quote that closes the string opened before `from`. The text is valid, so that
// is the first quote preceded by an even number of backslashes.
function stringEnd(text: string, from: number): number {
  let end = from - 1;
  for (;;) {
    end = text.indexOf('"', end + 1);
    let slashes = 0;
    while (text.charCodeAt(end - 1 - slashes) === BACKSLASH) slashes++;
    if ((slashes & 1) === 0) return end + 1;
  }
}
