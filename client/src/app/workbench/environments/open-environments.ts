/** Opens the environments dialog from the lists, the picker and the builder's hints. */
import { Injectable, inject } from '@angular/core';
import { LazyDialogs } from '../../core/dialog/lazy-dialogs';
import { EnvironmentsState } from './environments-state';
import { WorkspaceScope } from '../state/workspace-scope';
import type { EnvironmentDialogData } from './environment-dialog';

@Injectable()
export class EnvironmentDialogs {
  private readonly dialogs = inject(LazyDialogs);
  private readonly scope = inject(WorkspaceScope);
  private readonly environments = inject(EnvironmentsState);

  /** Opens the environments dialog on an environment, else the active one, else the globals. */
  async openEnvironments(envId?: number | null): Promise<void> {
    const data: EnvironmentDialogData = {
      workspaceId: this.scope.workspaceId(),
      canEdit: this.scope.canEdit(),
      envId: envId ?? this.environments.activeEnvId() ?? this.environments.globalsId(),
      activeEnvId: () => this.environments.activeEnvId(),
      select: (id) => this.environments.selectEnvironment(id),
      changed: () => this.environments.loadEnvironments(),
    };
    await this.dialogs.open(() => import('./environment-dialog').then((m) => m.EnvironmentDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      disableClose: true,
      ariaLabelledBy: 'ed-title',
    });
  }
}
