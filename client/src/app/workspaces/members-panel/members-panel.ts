import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { DialogService } from '../../core/dialog/dialog.service';
import { initials } from '../../core/ui/initials';
import { joinedText } from '../../core/dates';
import { InviteFormComponent } from '../invites/invite-form';
import { PendingInvitesComponent } from '../invites/pending-invites';
import { RoleBadgeComponent } from '../role-badge/role-badge';
import { type Role, canEditMember } from '../../core/workspace/roles';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { WorkspaceMember } from '../../core/workspace/workspace-types';

/** The Members section: invitations for managers of a team, and the members with their roles. */
@Component({
  selector: 'app-members-panel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [InviteFormComponent, PendingInvitesComponent, RoleBadgeComponent],
  templateUrl: './members-panel.html',
  host: { class: 'ui-panels' },
})
export class MembersPanelComponent {
  protected readonly ws = inject(OpenWorkspace);
  private readonly service = inject(WorkspaceService);
  private readonly dialogs = inject(DialogService);
  protected readonly initials = initials;
  protected readonly joined = joinedText;

  protected canEdit(m: WorkspaceMember): boolean {
    return canEditMember(this.ws.role(), this.ws.me(), m);
  }

  protected changeRole(m: WorkspaceMember, role: string): void {
    this.ws.run(this.service.changeRole(this.ws.id(), m.user_id, role as Role), () => `${m.name} is now ${role}.`);
  }

  protected async remove(m: WorkspaceMember): Promise<void> {
    const yes = await this.dialogs.ask({
      title: `Remove ${m.name}?`,
      message: `${m.name} will lose access to this workspace right away.`,
      confirmText: 'Remove',
      danger: true,
    });
    if (yes) this.ws.run(this.service.removeMember(this.ws.id(), m.user_id), () => `${m.name} was removed.`);
  }
}
