/**
 * Lossless JSON re-indentation: the request body's Beautify and the response's Pretty view.
 * Only white space between tokens changes; every string, number and literal is copied exactly
 * as written, so big integers, "1.50", "1e3", escapes and duplicate keys survive (a round
 * trip through JSON.parse and JSON.stringify would change all of them). The layout is the one
 * JSON.stringify gives with a two-space indent: one member or element per line, "key": value,
 * empty containers as {} and []. The text is accepted exactly when JSON.parse accepts it
 * (the strict JSON grammar: no comments, no trailing commas, no leading zeros, no control
 * characters inside strings, one value).
 *
 * One pass checks the grammar and writes the result as UTF-16 code units into a small buffer
 * that is turned into text each time it fills. A separate JSON.parse for validity would cost as
 * much as the whole pass; building the result from per-token strings makes millions of small
 * strings for the collector; and a buffer as large as the result costs more in fresh memory
 * than the pass itself. The buffer is a plain array of small integers, not a typed array:
 * handed to `String.fromCharCode.apply`, a typed array is first copied into a fresh argument
 * list, and on a 10 MiB text those copies made the collector's share about a third of the time.
 * Strings, the bulk of most texts, are checked and copied in the same loop.
 */

const TAB = 0x09;
const LINE_FEED = 0x0a;
const RETURN = 0x0d;
const SPACE = 0x20;
const QUOTE = 0x22;
const PLUS = 0x2b;
const COMMA = 0x2c;
const MINUS = 0x2d;
const DOT = 0x2e;
const ZERO = 0x30;
const NINE = 0x39;
const COLON = 0x3a;
const OPEN_ARRAY = 0x5b;
const BACKSLASH = 0x5c;
const CLOSE_ARRAY = 0x5d;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;

// What the pass expects next.
const VALUE = 0;
const KEY = 1;
const AFTER_VALUE = 2;

/** The text re-indented with `indent` per level, or null when it is not valid JSON. */
export function reindentJson(text: string, indent = '  '): string | null {
  return reindent(text, indent)?.text() ?? null;
}

/**
 * The same re-indented text as its lines, none holding its line feed, or null when the text is
 * not valid JSON. For a view that keeps a document as lines: a long text need not be joined
 * into one string only to be split again.
 */
export function reindentJsonLines(text: string, indent = '  '): string[] | null {
  return reindent(text, indent)?.lines() ?? null;
}

/**
 * The same lines in groups of `size` (the last may be shorter), each handed to `make` as soon
 * as it is cut, or null when the text is not valid JSON. For a view whose document is a tree
 * of small runs of lines: no list of every line is made only to be cut up again.
 */
export function reindentJsonGroups<T>(text: string, size: number, make: (lines: string[]) => T, indent = '  '): T[] | null {
  return reindent(text, indent)?.groups(size, make) ?? null;
}

// The one pass: the result written into `Output`, or null at the first place the grammar fails.
function reindent(text: string, indent: string): Output | null {
  const n = text.length;
  const unit: number[] = [];
  for (let w = 0; w < indent.length; w++) unit.push(indent.charCodeAt(w));
  const out = new Output();
  // One entry per open container: true for an object.
  const open: boolean[] = [];
  let expect = VALUE;
  let i = skipSpace(text, 0);
  for (;;) {
    if (expect === AFTER_VALUE) {
      i = skipSpace(text, i);
      const depth = open.length;
      if (depth === 0) return i === n ? out : null;
      const inObject = open[depth - 1];
      const c = text.charCodeAt(i++);
      if (c === COMMA) {
        out.put(COMMA);
        out.lineBreak(unit, depth);
        i = skipSpace(text, i);
        expect = inObject ? KEY : VALUE;
      } else if (c === (inObject ? CLOSE_OBJECT : CLOSE_ARRAY)) {
        open.pop();
        out.lineBreak(unit, depth - 1);
        out.put(c);
      } else {
        return null;
      }
      continue;
    }
    if (expect === KEY) {
      if (text.charCodeAt(i) !== QUOTE) return null;
      const end = out.copyString(text, i);
      if (end < 0) return null;
      i = skipSpace(text, end);
      if (text.charCodeAt(i++) !== COLON) return null;
      out.put(COLON);
      out.put(SPACE);
      i = skipSpace(text, i);
      expect = VALUE;
      continue;
    }
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      i = out.copyString(text, i);
      if (i < 0) return null;
      expect = AFTER_VALUE;
    } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      const close = c === OPEN_OBJECT ? CLOSE_OBJECT : CLOSE_ARRAY;
      const next = skipSpace(text, i + 1);
      out.put(c);
      if (text.charCodeAt(next) === close) {
        out.put(close);
        i = next + 1;
        expect = AFTER_VALUE;
      } else {
        open.push(c === OPEN_OBJECT);
        out.lineBreak(unit, open.length);
        i = next;
        expect = c === OPEN_OBJECT ? KEY : VALUE;
      }
    } else {
      const end = c === MINUS || (c >= ZERO && c <= NINE) ? numberEnd(text, i) : literalEnd(text, i, c);
      if (end < 0) return null;
      out.copy(text, i, end);
      i = end;
      expect = AFTER_VALUE;
    }
  }
}

function skipSpace(text: string, i: number): number {
  // Every valid text ends here, so the end is tested first: reading past it makes the engine
  // throw the pass's optimised code away, at the end of every call.
  if (i >= text.length) return i;
  let c = text.charCodeAt(i);
  // Compact text has no white space at all: the common case returns at once.
  if (c > SPACE) return i;
  while (c === SPACE || c === LINE_FEED || c === RETURN || c === TAB) c = text.charCodeAt(++i);
  return i;
}

function isHexDigit(c: number): boolean {
  return (c >= ZERO && c <= NINE) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);
}

// Just past the number that starts at `i`: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?,
// or -1 when there is none.
function numberEnd(text: string, i: number): number {
  let c = text.charCodeAt(i);
  if (c === MINUS) c = text.charCodeAt(++i);
  if (c === ZERO) {
    c = text.charCodeAt(++i);
  } else if (c > ZERO && c <= NINE) {
    do c = text.charCodeAt(++i);
    while (c >= ZERO && c <= NINE);
  } else {
    return -1;
  }
  if (c === DOT) {
    c = text.charCodeAt(++i);
    if (!(c >= ZERO && c <= NINE)) return -1;
    do c = text.charCodeAt(++i);
    while (c >= ZERO && c <= NINE);
  }
  if (c === 0x65 || c === 0x45) {
    c = text.charCodeAt(++i);
    if (c === PLUS || c === MINUS) c = text.charCodeAt(++i);
    if (!(c >= ZERO && c <= NINE)) return -1;
    do c = text.charCodeAt(++i);
    while (c >= ZERO && c <= NINE);
  }
  return i;
}

// Just past "true", "false" or "null" at `i`, or -1 when none of them stands there.
function literalEnd(text: string, i: number, c: number): number {
  const word = c === 0x74 ? 'true' : c === 0x66 ? 'false' : c === 0x6e ? 'null' : '';
  return word !== '' && text.startsWith(word, i) ? i + word.length : -1;
}

// Code units per piece of the result: well under every engine's limit on call arguments, and
// small enough for the buffer to stay in the processor's cache.
const CHUNK = 8192;

/** The result: code units gathered in one small buffer, turned into a piece of text when it fills. */
class Output {
  private readonly units: number[] = new Array<number>(CHUNK).fill(0);
  // Below CHUNK between calls: every write that fills the buffer flushes it.
  private used = 0;
  private readonly pieces: string[] = [];
  // A line feed and the indent repeated, at least as long as the deepest line break so far.
  private line: number[] = [LINE_FEED];
  // Line breaks written, so that the lines' list is made at its size once.
  private breaks = 0;

  put(c: number): void {
    this.units[this.used++] = c;
    if (this.used === CHUNK) this.flush();
  }

  // text[from, to) as it stands.
  copy(text: string, from: number, to: number): void {
    const units = this.units;
    let used = this.used;
    while (from < to) {
      const stop = Math.min(to, from + CHUNK - used);
      while (from < stop) units[used++] = text.charCodeAt(from++);
      if (used === CHUNK) {
        this.flush();
        used = 0;
      }
    }
    this.used = used;
  }

  // A line feed and `depth` indents.
  lineBreak(unit: number[], depth: number): void {
    this.breaks++;
    const count = 1 + depth * unit.length;
    let line = this.line;
    if (line.length < count) {
      line = this.line = [LINE_FEED];
      while (line.length < 2 * count) line.push(...unit);
    }
    const units = this.units;
    let used = this.used;
    for (let k = 0; k < count;) {
      const stop = Math.min(count, k + CHUNK - used);
      while (k < stop) units[used++] = line[k++];
      if (used === CHUNK) {
        this.flush();
        used = 0;
      }
    }
    this.used = used;
  }

  // Copies the string that opens at `i` (its quotes included); returns the position just past
  // it in the text, or -1 when the string is not valid JSON.
  copyString(text: string, i: number): number {
    const units = this.units;
    let used = this.used;
    units[used++] = QUOTE;
    for (i++; ;) {
      if (used === CHUNK) {
        this.flush();
        used = 0;
      }
      const c = text.charCodeAt(i++);
      // Past the end the code is NaN, which fails this test as a control character does.
      if (!(c >= SPACE)) return -1;
      units[used++] = c;
      if (c === QUOTE) break;
      if (c === BACKSLASH) {
        const e = text.charCodeAt(i);
        if (e === QUOTE || e === BACKSLASH) {
          // Copied here, so that the loop does not take it for the end or another escape.
          if (used === CHUNK) {
            this.flush();
            used = 0;
          }
          units[used++] = e;
          i++;
        } else if (e === 0x75) {
          for (let k = 1; k <= 4; k++) if (!isHexDigit(text.charCodeAt(i + k))) return -1;
        } else if (!(e === 0x2f || e === 0x62 || e === 0x66 || e === 0x6e || e === 0x72 || e === 0x74)) {
          return -1;
        }
      }
    }
    if (used === CHUNK) {
      this.flush();
      used = 0;
    }
    this.used = used;
    return i;
  }

  text(): string {
    this.flushRest();
    return this.pieces.join('');
  }

  // Every line, as one group.
  lines(): string[] {
    return this.groups(this.breaks + 1, (lines) => lines)[0];
  }

  // Cut from the pieces at their line feeds, in groups of `size`: every line feed of a valid
  // result is a line break this pass wrote, since a JSON string holds none. A line within one
  // piece is a slice of it (the engine shares the piece's characters); only a line across
  // pieces is put together. Each group's list is made at its final size, known from the breaks
  // counted: grown by pushes, a list of a million lines is copied over and over on the way.
  groups<T>(size: number, make: (lines: string[]) => T): T[] {
    this.flushRest();
    let left = this.breaks + 1;
    const groups = new Array<T>(Math.ceil(left / size));
    let g = 0;
    let lines = new Array<string>(Math.min(size, left));
    let n = 0;
    let head = '';
    for (const piece of this.pieces) {
      let from = 0;
      for (let at = piece.indexOf('\n'); at >= 0; at = piece.indexOf('\n', from)) {
        lines[n++] = head + piece.slice(from, at);
        head = '';
        from = at + 1;
        if (n === lines.length) {
          groups[g++] = make(lines);
          left -= n;
          lines = new Array<string>(Math.min(size, left));
          n = 0;
        }
      }
      head += piece.slice(from);
    }
    // The last line has no line feed after it; its group has room for just it.
    lines[n] = head;
    groups[g] = make(lines);
    return groups;
  }

  private flushRest(): void {
    this.pieces.push(String.fromCharCode.apply(null, this.units.slice(0, this.used)));
  }

  private flush(): void {
    this.pieces.push(String.fromCharCode.apply(null, this.units));
    this.used = 0;
  }
}
