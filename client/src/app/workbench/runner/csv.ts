/**
 * `parseCsv`: a data file's text as rows, each a map from header name to cell text. Double
 * quotes may open a quoted part anywhere in a cell (two of them inside give one), records end
 * at LF, CR or CR LF, blank records are dropped, header names are trimmed and cells are not,
 * short records are padded with empty text, cells past the header are ignored and a repeated
 * header name keeps its later column. A leading byte-order mark is not part of the first name.
 * Written here rather than taken from a CSV library: those trim, type or rename differently.
 */

function records(text: string): string[][] {
  const out: string[][] = [];
  let record: string[] = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c !== '"') cell += c;
      else if (text[i + 1] === '"') {
        cell += '"';
        i++;
      } else quoted = false;
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      record.push(cell);
      cell = '';
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      record.push(cell);
      out.push(record);
      record = [];
      cell = '';
    } else {
      cell += c;
    }
  }
  if (cell !== '' || record.length > 0) {
    record.push(cell);
    out.push(record);
  }
  return out;
}

export function parseCsv(text: string): Record<string, string>[] {
  const kept = records(text.replace(/^\uFEFF/, '')).filter((r) => r.some((cell) => cell.trim() !== ''));
  if (kept.length === 0) return [];
  const names = kept[0].map((n) => n.trim());
  return kept.slice(1).map((r) => {
    const row: Record<string, string> = {};
    names.forEach((name, i) => (row[name] = r[i] ?? ''));
    return row;
  });
}
