/**
 * Which tests the Tests section lists. A script may record any number of results; drawing a
 * row for each of 20,000 takes seconds, so the list holds at most `LISTED_TESTS_MAX` rows and a
 * line says how many are left out. Up to the cap every test is listed in the order the scripts
 * recorded them; beyond it the failed tests come first, at the top where they are seen, and the
 * first passed ones fill the rest. The counts in the header pill and the section bar always
 * cover every test.
 */
import type { TestResult } from '../../../script-protocol';

/** Rows drawn at most: what a frame or two can draw, and more than anyone reads one by one. */
export const LISTED_TESTS_MAX = 100;

export interface TestRows {
  /** The listed tests. */
  rows: TestResult[];
  /** How many tests are not listed, and how many of those failed. */
  hidden: number;
  hiddenFailed: number;
}

/** The tests to list: all of them up to the cap, else the failed ones, then passed ones. */
export function testRows(tests: readonly TestResult[], max = LISTED_TESTS_MAX): TestRows {
  if (tests.length <= max) return { rows: [...tests], hidden: 0, hiddenFailed: 0 };
  const failed = tests.filter((t) => !t.passed);
  const rows = failed.slice(0, max);
  for (let i = 0; rows.length < max; i++) if (tests[i].passed) rows.push(tests[i]);
  return { rows, hidden: tests.length - max, hiddenFailed: failed.length - Math.min(failed.length, max) };
}
/** The line under a capped list, or null when every test is listed. */
export function hiddenTestsLine({ hidden, hiddenFailed }: TestRows): string | null {
  if (hidden === 0) return null;
  const kind = hiddenFailed === 0 ? 'passed ' : hiddenFailed === hidden ? 'failed ' : '';
  const line = hidden === 1 ? `1 more ${kind}test is not listed.` : `${hidden} more ${kind}tests are not listed.`;
  return kind === '' ? `${line.slice(0, -1)}; ${hiddenFailed} of them failed.` : line;
}
