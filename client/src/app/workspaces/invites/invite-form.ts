import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import { WorkspaceService } from '../../core/workspace/workspace.service';

/** Invites e-mail addresses with a role; the backend splits, checks and limits the addresses. */
@Component({
  selector: 'app-invite-form',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule],
  template: `
    <form class="ui-panel" novalidate [formGroup]="form" (ngSubmit)="send()">
      <h2 class="ui-panel-title">Invite people</h2>
      <div class="ws-invite-row">
        <label class="vl-label ws-invite-emails">
          Email addresses
          <input
            class="vl-input"
            formControlName="emails"
            autocomplete="off"
            placeholder="grace@example.com, linus@example.com"
            [attr.aria-invalid]="emailsInvalid()"
          />
        </label>
        <label class="vl-label">
          Role
          <select class="vl-select ws-invite-role" formControlName="role" aria-label="Role">
            <option value="editor">Editor</option>
            <option value="viewer">Viewer</option>
            @if (ws.isOwner()) {
              <option value="admin">Admin</option>
            }
          </select>
        </label>
        <button type="submit" class="vl-btn ws-invite-send" [disabled]="ws.busy()">Send invites</button>
      </div>
      <p class="ui-muted">Separate with commas. Up to 20 at a time. Invites work for 7 days.</p>
    </form>
  `,
  host: { class: 'ui-panels' },
})
export class InviteFormComponent {
  protected readonly ws = inject(OpenWorkspace);
  private readonly service = inject(WorkspaceService);
  protected readonly form = inject(NonNullableFormBuilder).group({
    emails: ['', Validators.required],
    role: ['editor'],
  });

  protected emailsInvalid(): boolean {
    const emails = this.form.controls.emails;
    return emails.invalid && emails.touched;
  }

  protected send(): void {
    if (this.form.invalid) {
      this.form.markAllAsTouched();
      return;
    }
    const { emails, role } = this.form.getRawValue();
    this.ws.run(
      this.service.invite(this.ws.id(), emails, role),
      (reply) => reply.message || 'Invites sent.',
      () => this.form.controls.emails.reset(),
    );
  }
}
