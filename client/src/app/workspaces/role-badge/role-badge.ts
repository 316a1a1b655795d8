import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import { roleLabel, roleTone } from '../../core/workspace/roles';

/** A member's role as a small pill: owner in the accent colours, viewer muted, the others in the variable colours. */
@Component({
  selector: 'app-role-badge',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '[class]': 'tone()' },
  template: `{{ label() }}`,
})
export class RoleBadgeComponent {
  readonly role = input.required<string>();
  protected readonly label = computed(() => roleLabel(this.role()));
  protected readonly tone = computed(() => roleTone(this.role()));
}
