import type { DraftVariable } from './env-draft';
import { exportedText, toPostmanEnvironment } from './environment-export';

const v = (key: string, value: string, type: 'default' | 'secret' = 'default', enabled = true): DraftVariable => ({
  key,
  value,
  type,
  enabled,
  description: 'never written',
});

describe('toPostmanEnvironment', () => {
  it('writes the members in order, secret values empty, no descriptions or current values', () => {
    const at = new Date(Date.UTC(2026, 2, 5, 23, 59, 1, 7));
    const file = toPostmanEnvironment('Staging EU (v2)', 'environment', [v('host', 'a.test'), v('token', 's3cret', 'secret', false)], at);
    expect(Object.keys(file)).toEqual([
      'id',
      'name',
      'values',
      '_postman_variable_scope',
      '_postman_exported_at',
      '_postman_exported_using',
    ]);
    expect(file.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect({ ...file, id: '' }).toEqual({
      id: '',
      name: 'Staging EU (v2)',
      values: [
        { key: 'host', value: 'a.test', type: 'default', enabled: true },
        { key: 'token', value: '', type: 'secret', enabled: false },
      ],
      _postman_variable_scope: 'environment',
      _postman_exported_at: '2026-03-05T23:59:01.007Z',
      _postman_exported_using: 'Velmora',
    });
    expect(JSON.stringify(file)).not.toContain('s3cret');
  });

  it('marks the globals and gives every export a new id', () => {
    const a = toPostmanEnvironment('Globals', 'global', []);
    const b = toPostmanEnvironment('Globals', 'global', []);
    expect(a._postman_variable_scope).toBe('globals');
    expect(a.id).not.toBe(b.id);
  });
});

describe('exportedText', () => {
  const cases: { secrets: number; want: string }[] = [
    { secrets: 0, want: 'Exported.' },
    { secrets: 1, want: 'Exported. 1 secret value was left empty.' },
    { secrets: 2, want: 'Exported. 2 secret values were left empty.' },
  ];
  for (const c of cases) {
    it(`counts ${c.secrets} secret values`, () => {
      const rows = [v('plain', 'x'), ...Array.from({ length: c.secrets }, (_, i) => v(`s${i}`, 'x', 'secret'))];
      expect(exportedText(rows)).toBe(c.want);
    });
  }
});
