/**
 * Environments and globals as the workbench edits them, and their actions; the list records
 * are core's (`environment-list`). A variable has a shared initial value and, per user, an own
 * current value that wins when that user sends; secret values are withheld from viewers
 * (`masked`).
 */
import type { Action } from '../../core/api/api-actions';
import type { EnvironmentScope } from '../../core/model/environment-list';
import type { ResolvedVariable } from '../variables/variables';

export type VariableType = 'default' | 'secret';

export interface EnvironmentVariable {
  key: string;
  /** The initial value, shared with the team. */
  value: string;
  type: VariableType;
  enabled: boolean;
  description: string;
  /** True when a secret's value is withheld from this user. */
  masked?: boolean;
  /** This user's own value; null when none. */
  current_value?: string | null;
}

export interface EnvironmentDetail {
  id: number;
  name: string;
  scope: EnvironmentScope;
  version: number;
  updated_by_name: string | null;
  variables: EnvironmentVariable[];
}

/** A variable row as a save sends it. */
export type VariableRow = Omit<EnvironmentVariable, 'current_value'>;

export interface EnvironmentSave {
  id: number;
  name: string;
  variables: VariableRow[];
  version: number;
  force: boolean;
}

declare module '../../core/api/api-actions' {
  interface ApiActions {
    environment_data: Action<{ id: number }, EnvironmentDetail>;
    environment_store: Action<{ workspace_id: number; name: string; variables: VariableRow[] } | EnvironmentSave, EnvironmentDetail>;
    environment_delete: Action<{ id: number }, unknown>;
    environment_duplicate: Action<{ id: number }, EnvironmentDetail>;
    environment_select: Action<{ workspace_id: number; environment_id: number | null }, unknown>;
    environment_current_store: Action<{ id: number; values: Record<string, string> }, EnvironmentDetail>;
    /** `environment_id` null addresses the globals here (elsewhere it means no environment). */
    environment_script_values: Action<
      { workspace_id: number; environment_id: number | null; set: Record<string, string>; unset: string[] },
      { added: string[]; skipped: string[] }
    >;
    environment_resolved: Action<{ workspace_id: number; environment_id: number | null }, { variables: ResolvedVariable[] }>;
  }
}
