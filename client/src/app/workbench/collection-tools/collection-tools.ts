/** The pure rules of the mock, pull and fork dialogs. */
import { canWrite } from '../../core/workspace/roles';
import type { WorkspaceSummary } from '../../core/workspace/workspace-types';
import type { PullComparison } from './collection-tools-types';
import { MAX_ENVIRONMENT_NAME, MAX_MOCK_DELAY_MS } from '../../core/limits';

/** The delay field as sent: a whole number within 0 to 3000; empty or unusable text counts as 0. */
export function mockDelay(field: string): number {
  const n = Number(field);
  if (field.trim() === '' || !Number.isFinite(n)) return 0;
  return Math.min(MAX_MOCK_DELAY_MS, Math.max(0, Math.round(n)));
}

/** The environment "<collection name> mock", cut to the characters an environment's name may have. */
export function mockEnvironmentName(collectionName: string): string {
  return `${collectionName} mock`.slice(0, MAX_ENVIRONMENT_NAME);
}

export function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** Whether a pull would change anything. */
export function pullChanges(c: PullComparison): boolean {
  return c.diff.added.length > 0 || c.diff.changed.length > 0 || c.diff.removed.length > 0 || c.diff.collection;
}

/** The workspaces a fork may go to (editor or above), in list order. */
export function forkTargets(workspaces: readonly WorkspaceSummary[]): WorkspaceSummary[] {
  return workspaces.filter((w) => canWrite(w.role));
}

/** The personal workspace when it is a target, else the first target, else none. */
export function firstTarget(targets: readonly WorkspaceSummary[]): number | null {
  return (targets.find((w) => w.type === 'personal') ?? targets[0])?.id ?? null;
}
