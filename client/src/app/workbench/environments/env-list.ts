import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { WorkspaceScope } from '../state/workspace-scope';
import { EnvironmentsState } from './environments-state';
import { EnvironmentDialogs } from './open-environments';

/** The sidebar's Environments pane: the globals, each environment with its active switch, and the way into the dialog. */
@Component({
  selector: 'app-env-list',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './env-list.html',
})
export class EnvListComponent {
  protected readonly scope = inject(WorkspaceScope);
  protected readonly environments = inject(EnvironmentsState);
  protected readonly environmentDialogs = inject(EnvironmentDialogs);
  protected readonly globals = computed(() => this.environments.envs().find((e) => e.scope === 'global') ?? null);
  protected readonly named = computed(() => this.environments.envs().filter((e) => e.scope !== 'global'));
}
