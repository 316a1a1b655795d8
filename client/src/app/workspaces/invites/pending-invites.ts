import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { DialogService } from '../../core/dialog/dialog.service';
import { expiryText } from '../../core/dates';
import { roleLabel } from '../../core/workspace/roles';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { WorkspaceInvite } from '../../core/workspace/workspace-types';

/** The invitations not yet accepted, each with Resend and Cancel. */
@Component({
  selector: 'app-pending-invites',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <section class="ui-panel">
      <h2 class="ui-panel-title">Pending invites</h2>
      <ul class="ws-invites">
        @for (invite of ws.detail()?.invites ?? []; track invite.id) {
          <li class="ws-invite">
            <span class="ws-invite-email">{{ invite.email }}</span>
            <span class="ws-neutral-badge">{{ roleLabel(invite.role) }}</span>
            <span class="ui-muted">expires {{ expiry(invite.expires_at) }}</span>
            <span class="ws-invite-actions">
              <button type="button" class="vl-btn-ghost" [disabled]="ws.busy()" (click)="resend(invite)">Resend</button>
              <button type="button" class="vl-btn-danger" [disabled]="ws.busy()" (click)="cancel(invite)">Cancel</button>
            </span>
          </li>
        }
      </ul>
    </section>
  `,
  host: { class: 'ui-panels' },
})
export class PendingInvitesComponent {
  protected readonly ws = inject(OpenWorkspace);
  private readonly service = inject(WorkspaceService);
  private readonly dialogs = inject(DialogService);
  protected readonly expiry = expiryText;
  protected readonly roleLabel = roleLabel;

  protected resend(invite: WorkspaceInvite): void {
    this.ws.run(this.service.invite(this.ws.id(), invite.email, invite.role), () => `Invite sent again to ${invite.email}.`);
  }

  protected async cancel(invite: WorkspaceInvite): Promise<void> {
    const yes = await this.dialogs.ask({
      title: 'Cancel invite?',
      message: `The link sent to ${invite.email} will stop working.`,
      confirmText: 'Cancel invite',
      danger: true,
    });
    if (yes) this.ws.run(this.service.revokeInvite(invite.id), () => 'Invite cancelled.');
  }
}
