/**
 * `tokenizeCurl`: the words of a pasted command line, split the way a shell splits them,
 * without expanding anything: no variables, no globbing, no command separators. Line
 * continuations of bash (`\`), cmd (`^`) and PowerShell (backtick) join lines; single quotes,
 * double quotes (with `\"`, `\\`, `\$` and backtick escapes) and backslash escapes quote;
 * bash's `$'...'` quoting is decoded, since browsers copy requests in that form.
 * Written here rather than taken from a shell-words library: those expand `$NAME`, split at
 * `;`, `|` and `&`, or ignore the cmd and PowerShell continuations.
 */

const CONTINUATION = /[\\^`]\r?\n/g;
const SPACE = /\s/;
const DOUBLE_ESCAPES = '"\\$`';
const C_ESCAPES: Record<string, string> = {
  n: '\n',
  r: '\r',
  t: '\t',
  a: '\x07',
  b: '\b',
  e: '\x1b',
  E: '\x1b',
  f: '\f',
  v: '\v',
  '\\': '\\',
  "'": "'",
  '"': '"',
  '?': '?',
};

/** Reads a `$'...'` body from `start` (just after the opening quote); returns the text and the index after the closing quote. */
function ansiQuoted(text: string, start: number): [string, number] {
  let out = '';
  let i = start;
  while (i < text.length && text[i] !== "'") {
    const c = text[i];
    if (c !== '\\' || i + 1 >= text.length) {
      out += c;
      i++;
      continue;
    }
    const next = text[i + 1];
    const simple = C_ESCAPES[next];
    if (simple !== undefined) {
      out += simple;
      i += 2;
      continue;
    }
    const hex = next === 'x' ? /^[0-9a-fA-F]{1,2}/ : next === 'u' ? /^[0-9a-fA-F]{1,4}/ : next === 'U' ? /^[0-9a-fA-F]{1,8}/ : null;
    const digits = hex ? hex.exec(text.slice(i + 2)) : /^[0-7]{1,3}/.exec(text.slice(i + 1));
    if (digits) {
      const code = parseInt(digits[0], hex ? 16 : 8);
      out += code <= 0x10ffff ? String.fromCodePoint(code) : '';
      i += (hex ? 2 : 1) + digits[0].length;
      continue;
    }
    // An unknown escape stays as written.
    out += c + next;
    i += 2;
  }
  return [out, i + 1];
}

export function tokenizeCurl(input: string): string[] {
  const text = input.replace(CONTINUATION, ' ');
  const words: string[] = [];
  let word = '';
  let begun = false;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "'") {
      begun = true;
      const end = text.indexOf("'", i + 1);
      const stop = end === -1 ? text.length : end;
      word += text.slice(i + 1, stop);
      i = stop + 1;
    } else if (c === '$' && text[i + 1] === "'") {
      begun = true;
      const [part, next] = ansiQuoted(text, i + 2);
      word += part;
      i = next;
    } else if (c === '"') {
      begun = true;
      i++;
      while (i < text.length && text[i] !== '"') {
        if (text[i] === '\\' && i + 1 < text.length && DOUBLE_ESCAPES.includes(text[i + 1])) {
          word += text[i + 1];
          i += 2;
        } else {
          word += text[i];
          i++;
        }
      }
      i++;
    } else if (c === '\\') {
      begun = true;
      // A backslash as the very last character is kept.
      word += i + 1 < text.length ? text[i + 1] : c;
      i += 2;
    } else if (SPACE.test(c)) {
      if (begun) words.push(word);
      word = '';
      begun = false;
      i++;
    } else {
      begun = true;
      word += c;
      i++;
    }
  }
  if (begun) words.push(word);
  return words;
}
