import { json } from '@codemirror/lang-json';
import { EditorState } from '@codemirror/state';
import { BRACKET_SCAN_CHARS, bracketMarks } from './bracket-marks';

// The marks as [from, to, class] for a document and a cursor.
function marks(doc: string, cursor: number, language = false): [number, number, string][] {
  const state = EditorState.create({ doc, selection: { anchor: cursor }, extensions: language ? [json()] : [] });
  const found: [number, number, string][] = [];
  const set = bracketMarks(state);
  for (let it = set.iter(); it.value; it.next()) found.push([it.from, it.to, it.value.spec.class as string]);
  return found;
}

describe('bracketMarks', () => {
  const cases: { name: string; doc: string; cursor: number; language?: boolean; want: [number, number, string][] }[] = [
    {
      name: 'before an opening bracket',
      doc: '[1,(2)]',
      cursor: 0,
      want: [
        [0, 1, 'cm-matchingBracket'],
        [6, 7, 'cm-matchingBracket'],
      ],
    },
    {
      name: 'after a closing bracket',
      doc: '[1,(2)]',
      cursor: 6,
      want: [
        [3, 4, 'cm-matchingBracket'],
        [5, 6, 'cm-matchingBracket'],
      ],
    },
    { name: 'away from brackets', doc: '[1, 2]', cursor: 2, want: [] },
    {
      name: 'a bracket of another kind',
      doc: '(1]',
      cursor: 0,
      want: [
        [0, 1, 'cm-nonmatchingBracket'],
        [2, 3, 'cm-nonmatchingBracket'],
      ],
    },
    { name: 'a bracket without its pair', doc: '{"a":1', cursor: 0, want: [[0, 1, 'cm-nonmatchingBracket']] },
    {
      name: 'across lines, with the JSON syntax tree',
      doc: '{\n  "a": [1]\n}',
      cursor: 0,
      language: true,
      want: [
        [0, 1, 'cm-matchingBracket'],
        [13, 14, 'cm-matchingBracket'],
      ],
    },
    {
      name: 'a line at the scan distance',
      doc: `[${'1'.repeat(BRACKET_SCAN_CHARS - 2)}]`,
      cursor: 0,
      want: [
        [0, 1, 'cm-matchingBracket'],
        [BRACKET_SCAN_CHARS - 1, BRACKET_SCAN_CHARS, 'cm-matchingBracket'],
      ],
    },
    { name: 'a line past the scan distance', doc: `[${'1'.repeat(BRACKET_SCAN_CHARS)}]`, cursor: 0, want: [] },
    {
      name: 'a short line below a long one',
      doc: `${'x'.repeat(BRACKET_SCAN_CHARS + 1)}\n(1)`,
      cursor: BRACKET_SCAN_CHARS + 2,
      want: [
        [BRACKET_SCAN_CHARS + 2, BRACKET_SCAN_CHARS + 3, 'cm-matchingBracket'],
        [BRACKET_SCAN_CHARS + 4, BRACKET_SCAN_CHARS + 5, 'cm-matchingBracket'],
      ],
    },
  ];
  for (const c of cases) {
    it(`marks ${c.name}`, () => {
      expect(marks(c.doc, c.cursor, c.language)).toEqual(c.want);
    });
  }
});
