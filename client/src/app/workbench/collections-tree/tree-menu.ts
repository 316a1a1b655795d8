/**
 * The items of a tree row's menu, by the user's right and the row's kind. Viewers get a menu
 * on collections only; editors get the full list. Pure: the tree shows the items whose
 * action the workbench offers.
 */
import type { TreeRowKind } from './tree-rows';

export type TreeAction =
  | 'add-request'
  | 'add-folder'
  | 'run'
  | 'settings'
  | 'auth'
  | 'scripts'
  | 'mock'
  | 'pull'
  | 'export'
  | 'fork'
  | 'rename'
  | 'duplicate'
  | 'delete';

export interface TreeMenuItem {
  action: TreeAction;
  label: string;
  danger?: boolean;
}

/** A thin line between groups of items. */
export const SEPARATOR = 'separator';
export type TreeMenuEntry = TreeMenuItem | typeof SEPARATOR;

const item = (action: TreeAction, label: string, danger = false): TreeMenuItem => (danger ? { action, label, danger } : { action, label });

export function treeMenu(kind: TreeRowKind, canEdit: boolean, fork: boolean): TreeMenuEntry[] {
  if (!canEdit) {
    if (kind !== 'collection') return [];
    return [
      item('run', 'Run collection'),
      item('mock', 'Mock server'),
      item('fork', 'Fork to my workspace'),
      item('export', 'Export (Postman v2.1)'),
    ];
  }
  const entries: TreeMenuEntry[] = [];
  if (kind !== 'request') {
    entries.push(item('add-request', 'Add request'), item('add-folder', 'Add folder'));
    entries.push(kind === 'folder' ? item('run', 'Run folder') : item('run', 'Run collection'), SEPARATOR);
  }
  if (kind === 'collection') {
    entries.push(item('settings', 'Settings'), item('auth', 'Authorization'), item('scripts', 'Scripts'), item('mock', 'Mock server'));
    if (fork) entries.push(item('pull', 'Update from original'));
    entries.push(item('export', 'Export (Postman v2.1)'), item('fork', 'Fork'));
  }
  entries.push(item('rename', 'Rename'), item('duplicate', 'Duplicate'), SEPARATOR, item('delete', 'Delete', true));
  return entries;
}

/** Only the entries whose action is offered, with no separator at either end or twice in a row. */
export function offeredMenu(entries: readonly TreeMenuEntry[], offered: ReadonlySet<TreeAction>): TreeMenuEntry[] {
  const kept: TreeMenuEntry[] = [];
  for (const e of entries) {
    if (e !== SEPARATOR) {
      if (offered.has(e.action)) kept.push(e);
    } else if (kept.length > 0 && kept[kept.length - 1] !== SEPARATOR) {
      kept.push(e);
    }
  }
  if (kept[kept.length - 1] === SEPARATOR) kept.pop();
  return kept;
}
