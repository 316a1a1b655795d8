import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import { RouterLink } from '@angular/router';

/** Switches between the sign-in and registration pages. */
@Component({
  selector: 'app-auth-tabs',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [RouterLink],
  template: `
    <nav aria-label="Account" class="flex rounded-xl border border-bd bg-s1 p-1">
      <a
        routerLink="/login"
        class="auth-tab"
        [class.auth-tab-on]="active() === 'login'"
        [attr.aria-current]="active() === 'login' ? 'page' : null"
        >Sign in</a
      >
      <a
        routerLink="/register"
        class="auth-tab"
        [class.auth-tab-on]="active() === 'register'"
        [attr.aria-current]="active() === 'register' ? 'page' : null"
        >Create free account</a
      >
    </nav>
  `,
})
export class AuthTabsComponent {
  readonly active = input<'login' | 'register'>('login');
}
