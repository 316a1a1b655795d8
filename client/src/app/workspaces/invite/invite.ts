import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { AuthService } from '../../core/session/auth.service';
import { roleLabel } from '../../core/workspace/roles';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { InviteDetails } from '../../core/workspace/workspace-types';
import { inviteView } from './invite-view';

/** The page an invite link opens: the invitation, and the way to accept it as the invited person. */
@Component({
  selector: 'app-invite-index',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [RouterLink, AuthShellComponent],
  templateUrl: './invite.html',
})
export class InviteComponent {
  private readonly service = inject(WorkspaceService);
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);

  protected readonly token = inject(ActivatedRoute).snapshot.paramMap.get('token') ?? '';
  protected readonly returnUrl = `/invite/${this.token}`;
  protected readonly invite = signal<InviteDetails | null>(null);
  protected readonly loading = signal(true);
  protected readonly accepting = signal(false);
  protected readonly error = signal('');
  protected readonly user = this.auth.user;
  protected readonly signedIn = this.auth.isLoggedIn;
  protected readonly roleLabel = roleLabel;
  protected readonly view = computed(() => {
    const invite = this.invite();
    return invite ? inviteView(invite, this.signedIn(), this.user()?.email) : null;
  });

  constructor() {
    this.service.inviteDetails(this.token).subscribe({
      next: (reply) => {
        this.invite.set(reply.data);
        this.loading.set(false);
      },
      error: (failure: ApiFailure) => {
        this.loading.set(false);
        this.error.set(apiErrorMessage(failure));
      },
    });
  }

  protected letter(name: string): string {
    return name.charAt(0).toUpperCase();
  }

  protected accept(): void {
    this.accepting.set(true);
    this.error.set('');
    this.service.acceptInvite(this.token).subscribe({
      next: (reply) => {
        this.service.refresh().subscribe({ error: () => undefined });
        void this.router.navigateByUrl(`/w/${reply.data.workspace_id}`);
      },
      error: (failure: ApiFailure) => {
        this.accepting.set(false);
        this.error.set(apiErrorMessage(failure));
      },
    });
  }

  /** Switches account: the local session is forgotten and the sign-in page returns here. */
  protected signInAs(email: string): void {
    this.auth.clearSession();
    void this.router.navigate(['/login'], { queryParams: { returnUrl: this.returnUrl, email } });
  }
}
