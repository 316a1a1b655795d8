/**
 * A workspace's environments with its globals, as `environment_list` gives them: the list the
 * workbench's environment picker shows and the docs page publishes values from. Each workspace
 * has exactly one globals set (scope "global") and any number of named environments.
 */
import type { Action } from '../api/api-actions';

export type EnvironmentScope = 'global' | 'environment';

export interface EnvironmentSummary {
  id: number;
  /** The client shows "Globals" in place of the globals' name. */
  name: string;
  scope: EnvironmentScope;
  variable_count: number;
}

export interface EnvironmentList {
  environments: EnvironmentSummary[];
  globals_id: number | null;
  active_environment_id: number | null;
}

declare module '../api/api-actions' {
  interface ApiActions {
    environment_list: Action<{ workspace_id: number }, EnvironmentList>;
  }
}
