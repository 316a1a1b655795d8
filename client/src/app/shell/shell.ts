import { CdkMenu, CdkMenuItem, CdkMenuTrigger } from '@angular/cdk/menu';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { NavigationEnd, Router, RouterLink, RouterOutlet } from '@angular/router';
import { LogoComponent } from '../core/logo/logo';
import { AuthService } from '../core/session/auth.service';
import { initials } from '../core/ui/initials';
import { WorkspaceService } from '../core/workspace/workspace.service';
import { currentWorkspaceId } from './current-id';

/**
 * The frame of every signed-in page: the header bar with the workspace switcher and the
 * menus, then the page. It sits beside the features because it shows the workspaces
 * feature's list; the features themselves never import it.
 */
@Component({
  selector: 'app-shell',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [RouterLink, RouterOutlet, LogoComponent, CdkMenuTrigger, CdkMenu, CdkMenuItem],
  templateUrl: './shell.html',
})
export class ShellComponent {
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  private readonly workspaceService = inject(WorkspaceService);

  protected readonly user = this.auth.user;
  protected readonly workspaces = this.workspaceService.workspaces;
  protected readonly initials = computed(() => initials(this.user()?.name));
  private readonly url = signal(this.router.url);
  protected readonly currentId = computed(() => currentWorkspaceId(this.url()));
  protected readonly current = computed(() => this.workspaces().find((w) => w.id === this.currentId()) ?? null);

  constructor() {
    const navigations = this.router.events.subscribe((e) => {
      if (e instanceof NavigationEnd) this.url.set(this.router.url);
    });
    inject(DestroyRef).onDestroy(() => navigations.unsubscribe());
    this.auth.refreshMe();
    // The switcher keeps what it had when the list cannot be loaded.
    this.workspaceService.refresh().subscribe({ error: () => undefined });
  }

  /** The first letter of a name in capitals, for the badges. */
  protected letter(name: string): string {
    return name.charAt(0).toUpperCase();
  }

  protected open(id: number): void {
    void this.router.navigateByUrl(`/w/${id}`);
  }

  protected signOut(): void {
    this.auth.logout();
  }
}
