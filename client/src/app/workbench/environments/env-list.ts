import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { WorkspaceStore } from '../state/workspace-store';

/** The sidebar's Environments pane: the globals, each environment with its active switch, and the way into the dialog. */
@Component({
  selector: 'app-env-list',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './env-list.html',
  styleUrl: './env-list.css',
})
export class EnvListComponent {
  protected readonly store = inject(WorkspaceStore);
  protected readonly globals = computed(() => this.store.envs().find((e) => e.scope === 'global') ?? null);
  protected readonly named = computed(() => this.store.envs().filter((e) => e.scope !== 'global'));
}
