import type { ScriptLog } from '../../../script-protocol';
import { LISTED_LOG_LINES_MAX, LOG_LINE_CHARS_MAX, consoleLines, hiddenLinesLine } from './console-lines';

const log = (text: string, level: ScriptLog['level'] = 'log'): ScriptLog => ({ level, text, script: 'Post-response' });

describe('consoleLines', () => {
  const cases: { name: string; texts: string[]; max: number; chars: number; want: [string, string | null][]; hidden: number }[] = [
    { name: 'no lines', texts: [], max: 2, chars: 5, want: [], hidden: 0 },
    {
      name: 'short lines, all listed',
      texts: ['a', 'bcdef'],
      max: 2,
      chars: 5,
      want: [
        ['a', null],
        ['bcdef', null],
      ],
      hidden: 0,
    },
    { name: 'a line one over', texts: ['abcdef'], max: 2, chars: 5, want: [['abcde', '… (1 more character)']], hidden: 0 },
    { name: 'a long line', texts: ['x'.repeat(30_000)], max: 2, chars: 5, want: [['xxxxx', '… (29995 more characters)']], hidden: 0 },
    {
      name: 'more lines than the cap',
      texts: ['1', '2', '3', '4'],
      max: 2,
      chars: 5,
      want: [
        ['1', null],
        ['2', null],
      ],
      hidden: 2,
    },
    { name: 'a cut inside a surrogate pair', texts: ['abcd😀!'], max: 2, chars: 5, want: [['abcd', '… (3 more characters)']], hidden: 0 },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const drawn = consoleLines(
        c.texts.map((t) => log(t)),
        c.max,
        c.chars,
      );
      expect({ lines: drawn.lines.map((l) => [l.text, l.more]), hidden: drawn.hidden }).toEqual({ lines: c.want, hidden: c.hidden });
    });
  }

  it('keeps each line its level and script, and draws a noisy script within its caps', () => {
    const noisy = Array.from({ length: 600 }, (_, i) => log(`${i} `.padEnd(30_000, '.'), i % 2 ? 'error' : 'info'));
    const drawn = consoleLines(noisy);
    expect(drawn.lines.length).toBe(LISTED_LOG_LINES_MAX);
    expect(drawn.lines.map((l) => l.text.length)).toEqual(Array(LISTED_LOG_LINES_MAX).fill(LOG_LINE_CHARS_MAX));
    expect(drawn.lines[1]).toEqual({
      level: 'error',
      text: '1 '.padEnd(LOG_LINE_CHARS_MAX, '.'),
      script: 'Post-response',
      more: '… (29500 more characters)',
    });
    expect(hiddenLinesLine(drawn)).toBe('500 more lines are not listed.');
  });
});

describe('hiddenLinesLine', () => {
  const lines: { name: string; hidden: number; want: string | null }[] = [
    { name: 'nothing hidden', hidden: 0, want: null },
    { name: 'one line', hidden: 1, want: '1 more line is not listed.' },
    { name: 'lines', hidden: 400, want: '400 more lines are not listed.' },
  ];
  for (const c of lines) {
    it(c.name, () => {
      expect(hiddenLinesLine({ lines: [], hidden: c.hidden })).toBe(c.want);
    });
  }
});
