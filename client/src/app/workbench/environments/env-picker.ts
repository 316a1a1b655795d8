import { CdkConnectedOverlay, CdkOverlayOrigin, type ConnectedPosition } from '@angular/cdk/overlay';
import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, signal, viewChild } from '@angular/core';
import { SECRET_MASK } from '../url-input/url-input';
import { WorkspaceStore } from '../state/workspace-store';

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
  styleUrl: './env-picker.css',
})
export class EnvPickerComponent {
  protected readonly store = inject(WorkspaceStore);
  protected readonly manage = MANAGE;
  protected readonly mask = SECRET_MASK;
  protected readonly named = computed(() => this.store.envs().filter((e) => e.scope !== 'global'));
  protected readonly envVars = computed(() => this.store.resolved().filter((v) => v.source === 'environment'));
  protected readonly globalVars = computed(() => this.store.resolved().filter((v) => v.source !== 'environment'));
  protected readonly looking = signal(false);
  protected readonly positions: ConnectedPosition[] = [
    { originX: 'end', originY: 'bottom', overlayX: 'end', overlayY: 'top', offsetY: 6 },
    { originX: 'end', originY: 'top', overlayX: 'end', overlayY: 'bottom', offsetY: -6 },
  ];
  private readonly select = viewChild.required<ElementRef<HTMLSelectElement>>('select');

  protected choose(value: string): void {
    if (value === MANAGE) {
      this.select().nativeElement.value = String(this.store.activeEnvId() ?? '');
      void this.store.openEnvironments();
      return;
    }
    this.store.selectEnvironment(value === '' ? null : Number(value));
  }

  protected open(id: number | null): void {
    this.looking.set(false);
    void this.store.openEnvironments(id);
  }
}
