import { CdkMenu, CdkMenuItem, CdkMenuTrigger } from '@angular/cdk/menu';
import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { RouterLink, RouterOutlet } from '@angular/router';
import { LogoComponent } from '../logo/logo';
import { AuthService } from '../session/auth.service';
import { initials } from './initials';

/** The frame of every signed-in page: header bar with the account menu, then the page. */
@Component({
  selector: 'app-shell',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [RouterLink, RouterOutlet, LogoComponent, CdkMenuTrigger, CdkMenu, CdkMenuItem],
  templateUrl: './shell.html',
  styleUrl: './shell.css',
})
export class ShellComponent {
  private readonly auth = inject(AuthService);
  protected readonly user = this.auth.user;
  protected readonly initials = computed(() => initials(this.user()?.name));

  constructor() {
    this.auth.refreshMe();
  }

  protected signOut(): void {
    this.auth.logout();
  }
}
