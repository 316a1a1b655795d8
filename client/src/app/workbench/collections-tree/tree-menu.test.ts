import type { TreeRowKind } from './tree-rows';
import { SEPARATOR, type TreeAction, offeredMenu, treeMenu } from './tree-menu';

const labels = (kind: TreeRowKind, canEdit: boolean, fork = false) =>
  treeMenu(kind, canEdit, fork).map((e) => (e === SEPARATOR ? '—' : e.label));

describe('tree row menus', () => {
  const cases: { name: string; kind: TreeRowKind; canEdit: boolean; fork?: boolean; want: string[] }[] = [
    {
      name: 'a viewer on a collection',
      kind: 'collection',
      canEdit: false,
      want: ['Run collection', 'Mock server', 'Fork to my workspace', 'Export (Postman v2.1)'],
    },
    { name: 'a viewer on a folder', kind: 'folder', canEdit: false, want: [] },
    { name: 'a viewer on a request', kind: 'request', canEdit: false, want: [] },
    {
      name: 'an editor on a collection',
      kind: 'collection',
      canEdit: true,
      want: [
        'Add request',
        'Add folder',
        'Run collection',
        '—',
        'Settings',
        'Authorization',
        'Scripts',
        'Mock server',
        'Export (Postman v2.1)',
        'Fork',
        'Rename',
        'Duplicate',
        '—',
        'Delete',
      ],
    },
    {
      name: 'an editor on a forked collection',
      kind: 'collection',
      canEdit: true,
      fork: true,
      want: [
        'Add request',
        'Add folder',
        'Run collection',
        '—',
        'Settings',
        'Authorization',
        'Scripts',
        'Mock server',
        'Update from original',
        'Export (Postman v2.1)',
        'Fork',
        'Rename',
        'Duplicate',
        '—',
        'Delete',
      ],
    },
    {
      name: 'an editor on a folder',
      kind: 'folder',
      canEdit: true,
      want: ['Add request', 'Add folder', 'Run folder', '—', 'Rename', 'Duplicate', '—', 'Delete'],
    },
    { name: 'an editor on a request', kind: 'request', canEdit: true, want: ['Rename', 'Duplicate', '—', 'Delete'] },
  ];
  for (const c of cases) it(c.name, () => expect(labels(c.kind, c.canEdit, c.fork)).toEqual(c.want));

  it('paints Delete in the error colour', () => {
    expect(treeMenu('request', true, false).filter((e) => e !== SEPARATOR && e.danger)).toEqual([
      { action: 'delete', label: 'Delete', danger: true },
    ]);
  });

  it('shows only offered actions, without a separator at either end or twice in a row', () => {
    const offered = new Set<TreeAction>(['add-request', 'add-folder', 'rename', 'duplicate', 'delete']);
    const shown = (kind: TreeRowKind, canEdit: boolean) =>
      offeredMenu(treeMenu(kind, canEdit, false), offered).map((e) => (e === SEPARATOR ? '—' : e.label));
    expect(shown('collection', true)).toEqual(['Add request', 'Add folder', '—', 'Rename', 'Duplicate', '—', 'Delete']);
    expect(shown('collection', false)).toEqual([]);
    expect(offeredMenu(treeMenu('folder', true, false), new Set<TreeAction>(['run']))).toEqual([{ action: 'run', label: 'Run folder' }]);
  });
});
