import { CdkConnectedOverlay, CdkOverlayOrigin, type ConnectedPosition } from '@angular/cdk/overlay';
import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, signal, viewChild } from '@angular/core';
import { SECRET_MASK } from '../variables/variables';
import { WorkspaceScope } from '../state/workspace-scope';
import { EnvironmentsState } from './environments-state';
import { EnvironmentDialogs } from './open-environments';

const MANAGE = 'manage';

/**
 * The tab bar's environment picker: a select of the environments (and, for editors, the way
 * into the dialog, which never becomes the selection), and a quick look at the resolved
 * variables. A secret's value never reaches the page: a mask stands in its place.
 */
@Component({
  selector: 'app-env-picker',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CdkConnectedOverlay, CdkOverlayOrigin],
  templateUrl: './env-picker.html',
})
export class EnvPickerComponent {
  protected readonly scope = inject(WorkspaceScope);
  protected readonly environments = inject(EnvironmentsState);
  private readonly environmentDialogs = inject(EnvironmentDialogs);
  protected readonly manage = MANAGE;
  protected readonly mask = SECRET_MASK;
  protected readonly named = computed(() => this.environments.envs().filter((e) => e.scope !== 'global'));
  protected readonly envVars = computed(() => this.environments.resolved().filter((v) => v.source === 'environment'));
  protected readonly globalVars = computed(() => this.environments.resolved().filter((v) => v.source !== 'environment'));
  protected readonly looking = signal(false);
  protected readonly positions: ConnectedPosition[] = [
    { originX: 'end', originY: 'bottom', overlayX: 'end', overlayY: 'top', offsetY: 6 },
    { originX: 'end', originY: 'top', overlayX: 'end', overlayY: 'bottom', offsetY: -6 },
  ];
  private readonly select = viewChild.required<ElementRef<HTMLSelectElement>>('select');

  protected choose(value: string): void {
    if (value === MANAGE) {
      this.select().nativeElement.value = String(this.environments.activeEnvId() ?? '');
      void this.environmentDialogs.openEnvironments();
      return;
    }
    this.environments.selectEnvironment(value === '' ? null : Number(value));
  }

  protected open(id: number | null): void {
    this.looking.set(false);
    void this.environmentDialogs.openEnvironments(id);
  }
}
