import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import { roleLabel, roleTone } from '../roles';

/** A member's role as a small pill: owner in the accent colours, viewer muted, the others in the variable colours. */
@Component({
  selector: 'app-role-badge',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '[class]': 'tone()' },
  template: `{{ label() }}`,
  styles: `
    :host {
      display: inline-flex;
      align-items: center;
      height: 22px;
      padding: 0 8px;
      border-radius: 6px;
      font-size: 12px;
      font-weight: 600;
      white-space: nowrap;
    }
    :host(.ws-tone-owner) {
      background: var(--vl-acs);
      color: var(--vl-act);
    }
    :host(.ws-tone-viewer) {
      background: var(--vl-s3);
      color: var(--vl-mu);
    }
    :host(.ws-tone-variant) {
      background: var(--vl-vrs);
      color: var(--vl-vr);
    }
  `,
})
export class RoleBadgeComponent {
  readonly role = input.required<string>();
  protected readonly label = computed(() => roleLabel(this.role()));
  protected readonly tone = computed(() => roleTone(this.role()));
}
