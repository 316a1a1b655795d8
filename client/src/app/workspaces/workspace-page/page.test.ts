import { tabFromQuery } from './page';

describe('workspace page sections', () => {
  const cases: { query: string | null; want: string }[] = [
    { query: null, want: 'apis' },
    { query: 'apis', want: 'apis' },
    { query: 'docs', want: 'docs' },
    { query: 'members', want: 'members' },
    { query: 'settings', want: 'settings' },
    { query: 'nonsense', want: 'apis' },
    { query: 'Members', want: 'apis' },
  ];
  for (const c of cases) {
    it(`tab ${JSON.stringify(c.query)}`, () => expect(tabFromQuery(c.query)).toBe(c.want));
  }
});
