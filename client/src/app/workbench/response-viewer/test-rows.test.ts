import type { TestResult } from '../../../script-protocol';
import { LISTED_TESTS_MAX, hiddenTestsLine, testRows } from './test-rows';

// A run of tests from a pattern: "p" passed, "f" failed; named by their place.
const tests = (pattern: string): TestResult[] =>
  [...pattern].map((c, i) => ({ name: `t${i}`, passed: c === 'p', error: c === 'p' ? null : 'no', script: 'Post-response' }));
const names = (rows: TestResult[]) => rows.map((t) => t.name).join(' ');

describe('testRows', () => {
  const cases: { name: string; pattern: string; max: number; rows: string; hidden: number; hiddenFailed: number }[] = [
    { name: 'no tests', pattern: '', max: 3, rows: '', hidden: 0, hiddenFailed: 0 },
    { name: 'as many as the cap, all listed', pattern: 'pfp', max: 3, rows: 't0 t1 t2', hidden: 0, hiddenFailed: 0 },
    { name: 'over the cap, failed ones first', pattern: 'ppppfpf', max: 3, rows: 't4 t6 t0', hidden: 4, hiddenFailed: 0 },
    { name: 'over the cap, only passed ones', pattern: 'ppppp', max: 2, rows: 't0 t1', hidden: 3, hiddenFailed: 0 },
    { name: 'more failed ones than the cap', pattern: 'pfpfff', max: 2, rows: 't1 t3', hidden: 4, hiddenFailed: 2 },
    { name: 'failed ones filling the cap exactly', pattern: 'pfpf', max: 2, rows: 't1 t3', hidden: 2, hiddenFailed: 0 },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const listed = testRows(tests(c.pattern), c.max);
      expect({ rows: names(listed.rows), hidden: listed.hidden, hiddenFailed: listed.hiddenFailed }).toEqual({
        rows: c.rows,
        hidden: c.hidden,
        hiddenFailed: c.hiddenFailed,
      });
    });
  }

  it('lists every failure of 20,000 results at the top when they fit, then the first passed ones', () => {
    const many = tests([...Array(20_000)].map((_, i) => (i % 1000 === 999 ? 'f' : 'p')).join(''));
    const listed = testRows(many);
    expect(listed.rows.length).toBe(LISTED_TESTS_MAX);
    expect(listed.rows.slice(0, 20).map((t) => t.name)).toEqual([...Array(20)].map((_, k) => `t${k * 1000 + 999}`));
    expect(listed.rows[20].name).toBe('t0');
    expect(listed.rows[LISTED_TESTS_MAX - 1].name).toBe(`t${LISTED_TESTS_MAX - 21}`);
    expect(listed.hidden).toBe(19_900);
    expect(hiddenTestsLine(listed)).toBe('19900 more passed tests are not listed.');
  });
});

describe('hiddenTestsLine', () => {
  const lines: { name: string; hidden: number; hiddenFailed: number; want: string | null }[] = [
    { name: 'nothing hidden', hidden: 0, hiddenFailed: 0, want: null },
    { name: 'one passed test', hidden: 1, hiddenFailed: 0, want: '1 more passed test is not listed.' },
    { name: 'passed tests', hidden: 12, hiddenFailed: 0, want: '12 more passed tests are not listed.' },
    { name: 'one failed test', hidden: 1, hiddenFailed: 1, want: '1 more failed test is not listed.' },
    { name: 'only failed tests', hidden: 7, hiddenFailed: 7, want: '7 more failed tests are not listed.' },
    { name: 'some of each', hidden: 19_850, hiddenFailed: 50, want: '19850 more tests are not listed; 50 of them failed.' },
    { name: 'one failed among them', hidden: 2, hiddenFailed: 1, want: '2 more tests are not listed; 1 of them failed.' },
  ];
  for (const c of lines) {
    it(c.name, () => {
      expect(hiddenTestsLine({ rows: [], hidden: c.hidden, hiddenFailed: c.hiddenFailed })).toBe(c.want);
    });
  }
});
