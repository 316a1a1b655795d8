/**
 * The tree rows a user has opened in one workspace, kept in browser storage under
 * `vl_tree_<workspace id>` as a JSON list of row keys. Anything else found there (text that
 * does not parse, a string, an object) reads as nothing opened; storage that cannot be read
 * or written is ignored.
 */
import { readStored, writeStored } from '../../core/storage';

const storageKey = (workspaceId: number): string => `vl_tree_${workspaceId}`;

export function readExpanded(workspaceId: number): Set<string> {
  const text = readStored(storageKey(workspaceId));
  if (text === null) return new Set();
  let list: unknown;
  try {
    list = JSON.parse(text);
  } catch {
    return new Set();
  }
  return Array.isArray(list) ? new Set(list.filter((key): key is string => typeof key === 'string')) : new Set();
}

export function writeExpanded(workspaceId: number, keys: ReadonlySet<string>): void {
  writeStored(storageKey(workspaceId), JSON.stringify([...keys]));
}
