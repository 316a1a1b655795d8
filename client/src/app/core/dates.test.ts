import { expiryText, joinedText } from './dates';

describe('workspace dates', () => {
  // Built in the local time zone, which is the one the texts use.
  const morning = new Date(2026, 2, 4, 9, 5).toISOString();
  const evening = new Date(2026, 11, 25, 21, 30).toISOString();

  const cases: { name: string; text: string; expiry: string; joined: string }[] = [
    { name: 'a morning', text: morning, expiry: '4 Mar, 9:05 AM', joined: '4 Mar 2026' },
    { name: 'an evening', text: evening, expiry: '25 Dec, 9:30 PM', joined: '25 Dec 2026' },
    { name: 'text that is not a date', text: 'soon', expiry: 'soon', joined: 'soon' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect([expiryText(c.text), joinedText(c.text)]).toEqual([c.expiry, c.joined]);
    });
  }
});
