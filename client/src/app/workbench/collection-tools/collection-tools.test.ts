import type { WorkspaceSummary } from '../../core/workspace/workspace-types';
import type { PullComparison } from './collection-tools-types';
import { firstTarget, forkTargets, mockDelay, mockEnvironmentName, plural, pullChanges } from './collection-tools';

describe('mockDelay', () => {
  const cases: [string, number][] = [
    ['3500', 3000],
    ['-20', 0],
    ['149.6', 150],
    ['', 0],
    ['  ', 0],
    ['abc', 0],
    ['1e9', 3000],
    ['Infinity', 0],
    ['300', 300],
  ];
  for (const [field, want] of cases) it(`sends ${JSON.stringify(field)} as ${want}`, () => expect(mockDelay(field)).toBe(want));
});

describe('mock texts', () => {
  it('cuts the environment name to 100 characters', () => {
    const name = 'n'.repeat(98);
    expect(mockEnvironmentName(name)).toBe(`${name} m`);
    expect(mockEnvironmentName('Shop')).toBe('Shop mock');
  });

  it('counts in the singular only for exactly one', () => {
    expect([0, 1, 2].map((n) => plural(n, 'example', 'examples'))).toEqual(['0 examples', '1 example', '2 examples']);
  });
});

describe('pullChanges', () => {
  const diff = { added: [], changed: [], removed: [], collection: false, unchanged: 3 };
  const cases: { name: string; change: Partial<PullComparison['diff']>; want: boolean }[] = [
    { name: 'nothing differs', change: {}, want: false },
    { name: 'only the collection', change: { collection: true }, want: true },
    { name: 'a new request', change: { added: ['GET /a'] }, want: true },
    { name: 'a removed folder', change: { removed: ['Old'] }, want: true },
  ];
  for (const c of cases) {
    it(c.name, () => expect(pullChanges({ source: { name: 'S' }, diff: { ...diff, ...c.change } })).toBe(c.want));
  }
});

describe('fork targets', () => {
  const w = (id: number, type: string, role: string): WorkspaceSummary => ({
    id,
    name: `W${id}`,
    description: null,
    type,
    role,
    owner_name: 'o',
    members_count: 1,
  });

  it('keeps editable workspaces in list order and prefers the personal one', () => {
    const targets = forkTargets([w(1, 'team', 'viewer'), w(2, 'team', 'editor'), w(3, 'personal', 'owner'), w(4, 'team', 'admin')]);
    expect(targets.map((t) => t.id)).toEqual([2, 3, 4]);
    expect(firstTarget(targets)).toBe(3);
  });

  it('gives a viewer everywhere the personal workspace, and nothing without targets', () => {
    expect(firstTarget(forkTargets([w(1, 'team', 'viewer'), w(9, 'personal', 'owner')]))).toBe(9);
    expect(firstTarget(forkTargets([w(1, 'team', 'viewer')]))).toBeNull();
    expect(firstTarget(forkTargets([w(5, 'team', 'editor'), w(6, 'team', 'owner')]))).toBe(5);
  });
});
