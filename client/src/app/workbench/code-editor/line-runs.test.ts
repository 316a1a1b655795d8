import { Text } from '@codemirror/state';
import { RUN_LINES, docOfRuns } from './line-runs';

// The document joined from runs must be the one Text.of makes of all the lines at once, in its
// content and in everything the editor asks of it; an update of the library that changed how
// its tree is joined shows here.
describe('docOfRuns', () => {
  const linesOf = (count: number) => Array.from({ length: count }, (_, k) => (k % 5 === 0 ? '' : `line ${k} ${'x'.repeat(k % 40)}`));
  const runsOf = (lines: string[]) => {
    const runs: Text[] = [];
    for (let k = 0; k < lines.length; k += RUN_LINES) runs.push(Text.of(lines.slice(k, k + RUN_LINES)));
    return runs;
  };

  it.each([1, 2, RUN_LINES, RUN_LINES + 1, RUN_LINES * RUN_LINES, RUN_LINES * RUN_LINES * 3 + 7, 100_000])(
    'is what Text.of makes of %i lines',
    (count) => {
      const lines = linesOf(count);
      const want = Text.of(lines);
      const doc = docOfRuns(runsOf(lines));
      expect(doc.length).toBe(want.length);
      expect(doc.lines).toBe(want.lines);
      expect(doc.eq(want)).toBe(true);
      expect(doc.toJSON()).toEqual(lines);
      for (const n of [1, Math.ceil(count / 2), count]) expect(doc.line(n)).toEqual(want.line(n));
      const at = Math.floor(want.length / 3);
      expect(doc.lineAt(at)).toEqual(want.lineAt(at));
      expect(doc.sliceString(at, at + 500)).toBe(want.sliceString(at, at + 500));
    },
  );

  it('takes edits as a document made by Text.of does', () => {
    const lines = linesOf(5_000);
    const want = Text.of(lines)
      .replace(100, 40_000, Text.of(['a', 'b']))
      .append(Text.of(['', 'end']));
    const doc = docOfRuns(runsOf(lines))
      .replace(100, 40_000, Text.of(['a', 'b']))
      .append(Text.of(['', 'end']));
    expect(doc.eq(want)).toBe(true);
    expect(doc.lines).toBe(want.lines);
    expect(doc.toString()).toBe(want.toString());
  });
});
