import type { HistoryEntry } from './history-types';
import { historyLabel, historyTabName } from './history-reopen';
import { dayLabel, groupHistory, historyTime, historyTone } from './history-groups';

const at = (created_at: string, id = 1): HistoryEntry => ({
  id,
  method: 'GET',
  url: 'https://x',
  item_name: null,
  status: 200,
  duration_ms: 5,
  created_at,
});

describe('history days', () => {
  const now = new Date(2026, 2, 10, 0, 5); // 10 March 2026, 00:05 local time
  const cases: { name: string; date: Date; want: string }[] = [
    { name: 'just after midnight today', date: new Date(2026, 2, 10, 0, 1), want: 'Today' },
    { name: 'just before midnight', date: new Date(2026, 2, 9, 23, 59), want: 'Yesterday' },
    { name: 'the start of yesterday', date: new Date(2026, 2, 9, 0, 0), want: 'Yesterday' },
    { name: 'the day before yesterday', date: new Date(2026, 2, 8, 23, 59), want: '8 Mar 2026' },
    { name: 'another year', date: new Date(2025, 11, 31, 12), want: '31 Dec 2025' },
  ];
  for (const c of cases) it(c.name, () => expect(dayLabel(c.date, now, 'en-GB')).toBe(c.want));

  it('calls the calendar day before today Yesterday even when a day is not 24 hours long', () => {
    // A day after a one-hour clock change: the moment 24 hours before now may lie two days back.
    const after = new Date(2026, 2, 30, 0, 30);
    expect(dayLabel(new Date(2026, 2, 29, 0, 10), after, 'en-GB')).toBe('Yesterday');
  });

  it('groups runs of neighbours, in the backend order', () => {
    const groups = groupHistory(
      [at('2026-03-10 09:00:00', 1), at('2026-03-10T08:00:00', 2), at('2026-03-09 22:00:00', 3), at('2026-03-10 07:00:00', 4)],
      new Date(2026, 2, 10, 12),
      'en-GB',
    );
    expect(groups.map((g) => [g.label, g.entries.map((e) => e.id)])).toEqual([
      ['Today', [1, 2]],
      ['Yesterday', [3]],
      ['Today', [4]],
    ]);
  });

  const times: { text: string; want: string }[] = [
    { text: '2026-03-10 15:07:00', want: '3:07 PM' },
    { text: '2026-03-10T09:05:59', want: '9:05 AM' },
    { text: '2026-03-10 00:00:00', want: '12:00 AM' },
    { text: 'not a date', want: '' },
  ];
  for (const t of times) it(`time of ${t.text}`, () => expect(historyTime(t.text)).toBe(t.want));

  it('reads a time with a zone as that moment', () => {
    expect(historyTime(new Date(Date.UTC(2026, 2, 10, 15, 7)).toISOString())).toBe(historyTime('2026-03-10T15:07:00Z'));
  });
});

describe('history entries', () => {
  const tones: [number | null, string][] = [
    [200, 'ok'],
    [302, 'redirect'],
    [404, 'warn'],
    [503, 'error'],
    [0, 'error'],
    [null, 'error'],
  ];
  for (const [status, want] of tones) it(`status ${status} is ${want}`, () => expect(historyTone(status)).toBe(want));

  const long = 'https://' + 'a'.repeat(70);
  const names: { name: string; entry: { item_name: string | null; url: string }; tab: string; label: string }[] = [
    { name: 'a saved request by its name', entry: { item_name: 'Login', url: 'https://x/login' }, tab: 'Login', label: 'Login' },
    {
      name: 'an https address without its scheme',
      entry: { item_name: null, url: 'https://api.test/users?page=2' },
      tab: 'api.test/users?page=2',
      label: 'api.test/users?page=2',
    },
    {
      name: 'an http address',
      entry: { item_name: null, url: 'http://localhost:8000/x' },
      tab: 'localhost:8000/x',
      label: 'localhost:8000/x',
    },
    {
      name: 'a long address: the tab takes 60 characters, the sidebar all',
      entry: { item_name: null, url: long },
      tab: 'a'.repeat(60),
      label: 'a'.repeat(70),
    },
    { name: 'an empty saved name falls back to the address', entry: { item_name: '', url: 'https://x/y' }, tab: 'x/y', label: 'x/y' },
  ];
  for (const c of names) {
    it(c.name, () => expect([historyTabName(c.entry), historyLabel(c.entry)]).toEqual([c.tab, c.label]));
  }
});
