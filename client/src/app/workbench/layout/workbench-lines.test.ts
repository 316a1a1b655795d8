import { leaveQuestion } from './leave-question';
import { shortcutFor } from './shortcuts';
import { usageLine } from './usage-line';

describe('workbench keys', () => {
  const key = (key: string, mods: { ctrl?: boolean; meta?: boolean } = {}, code = '') => ({
    key,
    code,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
  });
  const cases: { name: string; event: ReturnType<typeof key>; active?: boolean; want: string | null }[] = [
    { name: 'Ctrl+S', event: key('s', { ctrl: true }, 'KeyS'), want: 'save' },
    { name: 'Cmd+S', event: key('s', { meta: true }, 'KeyS'), want: 'save' },
    { name: 'Ctrl+Shift+S (upper case)', event: key('S', { ctrl: true }, 'KeyS'), want: 'save' },
    { name: 'Ctrl+S on a Cyrillic layout, by its place', event: key('ы', { ctrl: true }, 'KeyS'), want: 'save' },
    { name: 'Ctrl+Enter', event: key('Enter', { ctrl: true }, 'Enter'), want: 'send' },
    { name: 'Cmd+Enter', event: key('Enter', { meta: true }, 'NumpadEnter'), want: 'send' },
    { name: 'S alone', event: key('s', {}, 'KeyS'), want: null },
    { name: 'Enter alone', event: key('Enter'), want: null },
    { name: 'Ctrl+D', event: key('d', { ctrl: true }, 'KeyD'), want: null },
    { name: 'Ctrl+S without an active tab', event: key('s', { ctrl: true }, 'KeyS'), active: false, want: null },
    { name: 'Ctrl+Enter without an active tab', event: key('Enter', { ctrl: true }), active: false, want: null },
  ];
  for (const c of cases) it(c.name, () => expect(shortcutFor(c.event, c.active ?? true)).toBe(c.want));
});

describe('usage line', () => {
  const cases: { today: number; limit: number | null; want: string }[] = [
    { today: 1234, limit: 5000, want: 'Free plan · 1,234 of 5,000 sends today' },
    { today: 1234, limit: null, want: 'Free plan · 1,234 sends today' },
    { today: 0, limit: 0, want: 'Free plan · 0 sends today' },
    { today: 7, limit: 100, want: 'Free plan · 7 of 100 sends today' },
  ];
  for (const c of cases) it(c.want, () => expect(usageLine({ today: c.today, limit: c.limit }, 'en-US')).toBe(c.want));

  it('groups digits by the locale', () =>
    expect(usageLine({ today: 1234, limit: 5000 }, 'de-DE')).toBe('Free plan · 1.234 of 5.000 sends today'));
});

describe('leaving unsaved tabs', () => {
  it('names one tab', () =>
    expect(leaveQuestion(['Login'])).toEqual({
      title: 'Leave without saving?',
      message: '"Login" has changes that are not saved.',
      confirmText: 'Discard changes',
      danger: true,
    }));
  it('names several', () => expect(leaveQuestion(['A', 'B', 'C']).message).toBe('"A", "B" and "C" have changes that are not saved.'));
});
