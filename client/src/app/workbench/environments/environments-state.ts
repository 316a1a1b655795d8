/**
 * The workspace's environments as the workbench uses them: the list with the globals, the
 * user's active choice, the values a send would use (resolved for the active environment and
 * the globals), what the editors know of each variable, and the values scripts read and
 * write. The one caller of the list, resolve, select and script-value actions. A live change
 * to an environment reads the list again at once.
 *
 * One per workbench, on the page's single thread. Answers for another workspace, for another
 * environment than the active one, or older than the newest question, are dropped.
 */
import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import type { EnvironmentSummary } from '../../core/model/environment-list';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { ToastService } from '../../core/toast/toast.service';
import { type ResolvedVariable, buildVarMap } from '../variables/variables';
import type { ScriptLog, ScriptWrite } from '../../../script-protocol';
import { clientLog } from '../sending/records';
import { type ScriptVars, addedText, foldWrites, scriptVars, skippedText } from '../sending/send-scripts';
import { EnvironmentService } from './environment.service';
import { WorkspaceScope } from '../state/workspace-scope';

@Injectable()
export class EnvironmentsState {
  private readonly environmentsApi = inject(EnvironmentService);
  private readonly scope = inject(WorkspaceScope);
  private readonly toasts = inject(ToastService);

  private readonly _envs = signal<EnvironmentSummary[]>([]);
  /** The workspace's environments, globals included. */
  readonly envs = this._envs.asReadonly();
  private readonly _envsLoaded = signal(false);
  /** The environment list has arrived for the current workspace. */
  readonly envsLoaded = this._envsLoaded.asReadonly();
  private readonly _globalsId = signal<number | null>(null);
  /** The id of the workspace's globals; null until the list arrives. */
  readonly globalsId = this._globalsId.asReadonly();
  private readonly _activeEnvId = signal<number | null>(null);
  /** The active environment's id; null for none. */
  readonly activeEnvId = this._activeEnvId.asReadonly();
  /** The active environment; null for none. */
  readonly activeEnv = computed(() => this._envs().find((e) => e.id === this._activeEnvId()) ?? null);
  private readonly _resolved = signal<ResolvedVariable[]>([]);
  /** The values a send would use, for the active environment and the globals. */
  readonly resolved = this._resolved.asReadonly();
  /** What the editors know of each variable name. */
  readonly varMap = computed(() => buildVarMap(this._resolved()));

  // Sequence numbers of the questions whose answers replace whole lists: an older answer
  // that arrives after a newer question is dropped.
  private listSeq = 0;
  private resolveSeq = 0;

  constructor() {
    const changes = inject(RealtimeService).changes.subscribe((e) => this.changed(e));
    inject(DestroyRef).onDestroy(() => changes.unsubscribe());
  }

  /** Forgets the environments of the workspace shown before: none listed, none active, nothing resolved. */
  clear(): void {
    this._envs.set([]);
    this._envsLoaded.set(false);
    this._globalsId.set(null);
    this._activeEnvId.set(null);
    this._resolved.set([]);
  }

  /** Lists the environments with the active choice, then resolves the active one's values. */
  loadEnvironments(): void {
    const workspaceId = this.scope.workspaceId();
    const seq = ++this.listSeq;
    this.environmentsApi.list(workspaceId).subscribe({
      next: ({ data }) => {
        if (!this.scope.shows(workspaceId) || seq !== this.listSeq) return;
        this._envs.set(data.environments);
        this._globalsId.set(data.globals_id ?? null);
        this._activeEnvId.set(data.active_environment_id ?? null);
        this._envsLoaded.set(true);
        void this.refreshResolved();
      },
      error: (failure: ApiFailure) => {
        if (this.scope.shows(workspaceId)) this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /**
   * Replaces the resolved list for the active environment; a failure empties it, unless
   * `keepOnFailure`. Settles once the answer is in.
   */
  refreshResolved(keepOnFailure = false): Promise<void> {
    const workspaceId = this.scope.workspaceId();
    const environmentId = this._activeEnvId();
    const seq = ++this.resolveSeq;
    const current = () => this.scope.shows(workspaceId) && environmentId === this._activeEnvId() && seq === this.resolveSeq;
    return new Promise((settled) =>
      this.environmentsApi.resolved(workspaceId, environmentId).subscribe({
        next: ({ data }) => {
          if (current()) this._resolved.set(data.variables ?? []);
          settled();
        },
        error: () => {
          if (current() && !keepOnFailure) this._resolved.set([]);
          settled();
        },
      }),
    );
  }

  /** Makes an environment active (null: none) at once; a refused choice puts the previous one back and tells why. */
  selectEnvironment(id: number | null): void {
    const workspaceId = this.scope.workspaceId();
    const previous = this._activeEnvId();
    this._activeEnvId.set(id);
    void this.refreshResolved();
    this.environmentsApi.select(workspaceId, id).subscribe({
      error: (failure: ApiFailure) => {
        if (!this.scope.shows(workspaceId)) return;
        if (this._activeEnvId() === id) {
          this._activeEnvId.set(previous);
          void this.refreshResolved();
        }
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  /** The environment's and the globals' values that scripts read, as they are now. */
  scriptVars(): ScriptVars {
    return scriptVars(this._resolved(), this.activeEnv());
  }

  /**
   * Saves what scripts wrote, one call per scope (environment, then globals), and appends
   * what happened to `logs`; then reads the resolved values again. Never fails: a failed save
   * becomes an error line and the other scope is still saved.
   */
  async applyScriptWrites(writes: readonly ScriptWrite[], logs: ScriptLog[]): Promise<void> {
    if (writes.length === 0) return;
    const workspaceId = this.scope.workspaceId();
    const environmentId = this._activeEnvId();
    for (const { scope, set, unset } of foldWrites(writes)) {
      try {
        const { data } = await firstValueFrom(
          this.environmentsApi.scriptValues(workspaceId, scope === 'environment' ? environmentId : null, set, unset),
        );
        if (data.skipped?.length) logs.push(clientLog('warn', skippedText(scope, data.skipped)));
        if (data.added?.length) logs.push(clientLog('info', addedText(scope, data.added)));
      } catch (failure) {
        logs.push(clientLog('error', apiErrorMessage(failure as ApiFailure)));
      }
    }
    await this.refreshResolved(true);
  }

  private changed(e: ChangeEvent): void {
    if (this.scope.shows(e.workspaceId) && e.kind === 'environment') this.loadEnvironments();
  }
}
