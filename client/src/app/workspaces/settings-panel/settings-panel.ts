import { ChangeDetectionStrategy, Component, effect, inject, signal, untracked } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { DialogService } from '../../core/dialog/dialog.service';
import { BackupPanelComponent } from '../backup-panel/backup-panel';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import { MAX_DESCRIPTION, MAX_NAME } from '../../core/limits';

/** The Settings section: name and description for managers, backups for writers, and the danger zone for everyone. */
@Component({
  selector: 'app-settings-panel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, BackupPanelComponent],
  templateUrl: './settings-panel.html',
  host: { class: 'ui-panels' },
})
export class SettingsPanelComponent {
  protected readonly ws = inject(OpenWorkspace);
  private readonly service = inject(WorkspaceService);
  private readonly dialogs = inject(DialogService);

  protected readonly form = inject(NonNullableFormBuilder).group({
    name: ['', [Validators.required, Validators.maxLength(MAX_NAME)]],
    description: ['', Validators.maxLength(MAX_DESCRIPTION)],
  });
  protected readonly maxDescription = MAX_DESCRIPTION;
  protected readonly transferTo = signal<number | null>(null);

  constructor() {
    // A load starts the form again from the stored values, except one recovering from a lost
    // connection, and one after a teammate's change while the form is being edited.
    effect(() => {
      this.ws.refills();
      untracked(() => {
        const workspace = this.ws.detail()?.workspace;
        if (!workspace || (this.ws.refillFromChange() && this.form.dirty)) return;
        this.form.reset({ name: workspace.name, description: workspace.description ?? '' });
      });
    });
  }

  protected save(): void {
    if (this.form.invalid) {
      this.form.markAllAsTouched();
      return;
    }
    const { name, description } = this.form.getRawValue();
    this.ws.run(
      this.service.save({ id: this.ws.id(), name, description }),
      () => 'Workspace updated.',
      () => this.service.refresh().subscribe({ error: () => undefined }),
    );
  }

  protected chooseOwner(value: string): void {
    this.transferTo.set(value === '' ? null : Number(value));
  }

  protected async leave(): Promise<void> {
    const name = this.ws.detail()?.workspace.name ?? '';
    const yes = await this.dialogs.ask({
      title: `Leave ${name}?`,
      message: 'You will need a new invite to come back.',
      confirmText: 'Leave workspace',
      danger: true,
    });
    if (yes) this.ws.runExit(this.service.leave(this.ws.id()), 'You left the workspace.');
  }

  protected async transfer(): Promise<void> {
    const member = this.ws.others().find((m) => m.user_id === this.transferTo());
    if (!member) return;
    const yes = await this.dialogs.ask({
      title: `Make ${member.name} the owner?`,
      message: 'You will become an admin. Only the new owner can delete the workspace or transfer it again.',
      confirmText: 'Transfer ownership',
      danger: true,
    });
    if (yes) {
      this.ws.run(
        this.service.transfer(this.ws.id(), member.user_id),
        () => `${member.name} is now the owner.`,
        () => this.transferTo.set(null),
      );
    }
  }

  protected async remove(): Promise<void> {
    const name = this.ws.detail()?.workspace.name ?? '';
    const yes = await this.dialogs.ask({
      title: `Delete ${name}?`,
      message: 'Everyone loses access and pending invites stop working. This cannot be undone.',
      confirmText: 'Delete workspace',
      danger: true,
    });
    if (yes) this.ws.runExit(this.service.remove(this.ws.id()), 'Workspace deleted.');
  }
}
