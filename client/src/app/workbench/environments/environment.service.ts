import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiReply } from '../../core/api/api-types';
import type { ResolvedVariable } from '../variables/variables';
import type { EnvironmentDetail, EnvironmentSave, VariableRow } from './environment-types';
import type { EnvironmentList } from '../../core/model/environment-list';

/**
 * Every environment action: each operation posts one action when subscribed to and hands the
 * reply or the failure on unchanged. Holds nothing.
 */
@Injectable({ providedIn: 'root' })
export class EnvironmentService {
  private readonly api = inject(ApiService);

  /** The environments with the globals, and this user's active choice. */
  list(workspaceId: number): Observable<ApiReply<EnvironmentList>> {
    return this.api.post('environment_list', { workspace_id: workspaceId });
  }

  /** With this user's current values. */
  detail(id: number): Observable<ApiReply<EnvironmentDetail>> {
    return this.api.post('environment_data', { id });
  }

  create(workspaceId: number, name: string, variables: VariableRow[] = []): Observable<ApiReply<EnvironmentDetail>> {
    return this.api.post('environment_store', { workspace_id: workspaceId, name, variables });
  }

  save(record: EnvironmentSave): Observable<ApiReply<EnvironmentDetail>> {
    return this.api.post('environment_store', record);
  }

  remove(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('environment_delete', { id });
  }

  duplicate(id: number): Observable<ApiReply<EnvironmentDetail>> {
    return this.api.post('environment_duplicate', { id });
  }

  /** Makes an environment active for this user, or none (null). */
  select(workspaceId: number, environmentId: number | null): Observable<ApiReply<unknown>> {
    return this.api.post('environment_select', { workspace_id: workspaceId, environment_id: environmentId });
  }

  /** Replaces this user's current values of the environment; the reply may carry a `message`. */
  saveCurrent(id: number, values: Record<string, string>): Observable<ApiReply<EnvironmentDetail>> {
    return this.api.post('environment_current_store', { id, values });
  }

  /** Saves values that scripts wrote; `environmentId` null addresses the globals. */
  scriptValues(
    workspaceId: number,
    environmentId: number | null,
    set: Record<string, string>,
    unset: string[],
  ): Observable<ApiReply<{ added: string[]; skipped: string[] }>> {
    return this.api.post('environment_script_values', { workspace_id: workspaceId, environment_id: environmentId, set, unset });
  }

  /** The values a send would use for the active environment (null: none) and the globals. */
  resolved(workspaceId: number, environmentId: number | null): Observable<ApiReply<{ variables: ResolvedVariable[] }>> {
    return this.api.post('environment_resolved', { workspace_id: workspaceId, environment_id: environmentId });
  }
}
