import type { EnvironmentDetail } from './environment-types';
import {
  type EnvDraft,
  currentToSave,
  draftFromDetail,
  draftText,
  editRow,
  ownChanged,
  removeRow,
  resetCurrent,
  rowsToSave,
  setCurrent,
  sharedChanged,
  unnamedRowsProblem,
} from './env-draft';

const detail: EnvironmentDetail = {
  id: 8,
  name: 'Dev',
  scope: 'environment',
  version: 3,
  updated_by_name: 'Ada',
  variables: [
    { key: 'baseUrl', value: 'https://dev', type: 'default', enabled: true, description: '', current_value: null },
    { key: 'token', value: '', type: 'secret', enabled: true, description: 'API token', masked: true, current_value: 'mine' },
  ],
};

describe('environment draft', () => {
  const loaded = draftFromDetail(detail);

  it('takes the six fields of each row and the current values that are set', () => {
    expect(loaded).toEqual({
      name: 'Dev',
      variables: [
        { key: 'baseUrl', value: 'https://dev', type: 'default', enabled: true, description: '', masked: undefined },
        { key: 'token', value: '', type: 'secret', enabled: true, description: 'API token', masked: true },
      ],
      current: { token: 'mine' },
    });
  });

  const edits: { name: string; edit: (d: typeof loaded) => typeof loaded; shared: boolean; own: boolean }[] = [
    { name: 'nothing', edit: (d) => d, shared: false, own: false },
    { name: 'an edit undone', edit: (d) => editRow(editRow(d, 0, 'value', 'x'), 0, 'value', 'https://dev'), shared: false, own: false },
    { name: 'a current value', edit: (d) => setCurrent(d, 'baseUrl', 'http://localhost'), shared: false, own: true },
    { name: 'a current value emptied', edit: (d) => setCurrent(d, 'token', ''), shared: false, own: true },
    { name: 'reset of current values', edit: resetCurrent, shared: false, own: true },
    { name: 'the name', edit: (d) => ({ ...d, name: 'Development' }), shared: true, own: false },
    { name: 'a type', edit: (d) => editRow(d, 0, 'type', 'secret'), shared: true, own: false },
    { name: 'a removed row', edit: (d) => removeRow(d, 0), shared: true, own: false },
    { name: 'a renamed row with a current value', edit: (d) => editRow(d, 1, 'key', 'apiToken'), shared: true, own: true },
  ];
  for (const c of edits) {
    it(`tells what changed: ${c.name}`, () => {
      const after = c.edit(loaded);
      expect([sharedChanged(after, loaded), ownChanged(after, loaded), draftText(after) !== draftText(loaded)]).toEqual([
        c.shared,
        c.own,
        c.shared || c.own,
      ]);
    });
  }

  it('appends a default, enabled variable when the trailing blank row is typed in', () => {
    const after = editRow(loaded, 2, 'key', 'region');
    expect(after.variables[2]).toEqual({ key: 'region', value: '', type: 'default', enabled: true, description: '' });
  });

  it('clears the mask of a row whose value changes', () => {
    expect(editRow(loaded, 1, 'value', 'new secret').variables[1].masked).toBeUndefined();
    expect(editRow(loaded, 1, 'description', 'x').variables[1].masked).toBe(true);
  });

  it('moves the current value with a renamed row, and drops it for a row left without a name', () => {
    expect(editRow(loaded, 1, 'key', 'apiToken').current).toEqual({ apiToken: 'mine' });
    expect(editRow(loaded, 1, 'key', '').current).toEqual({});
  });

  it('gives no current value to a row without a name', () => {
    expect(setCurrent(loaded, '', 'x')).toBe(loaded);
  });

  it('saves rows with trimmed names, without those left blank', () => {
    const draft = editRow(editRow(loaded, 2, 'key', '   '), 0, 'key', ' baseUrl ');
    expect(rowsToSave(draft).map((v) => v.key)).toEqual(['baseUrl', 'token']);
  });

  describe('tells why rows with a value but no name cannot be saved', () => {
    const cases: { name: string; draft: EnvDraft; problem: string | null }[] = [
      { name: 'every row named', draft: loaded, problem: null },
      { name: 'a blank row left blank', draft: editRow(editRow(loaded, 2, 'key', 'x'), 2, 'key', ''), problem: null },
      {
        name: 'one value without a name',
        draft: editRow(loaded, 2, 'value', 'https://stray'),
        problem: 'Row 3 has a value but no variable name. Name it or clear the value, then save.',
      },
      {
        name: 'two, one of them a name of spaces',
        draft: editRow(editRow(loaded, 0, 'key', '  '), 2, 'value', 'v'),
        problem: 'Rows 1, 3 have values but no variable names. Name them or clear the values, then save.',
      },
    ];
    for (const c of cases) it(c.name, () => expect(unnamedRowsProblem(c.draft)).toBe(c.problem));
  });

  it('saves current values under trimmed names', () => {
    expect(currentToSave({ ...loaded, current: { ' token ': 'a', ' ': 'b' } })).toEqual({ token: 'a' });
  });
});
