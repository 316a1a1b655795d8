import { ChangeDetectionStrategy, Component, viewChild } from '@angular/core';
import { ReactiveFormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { AuthShellComponent } from '../auth-shell/auth-shell';
import { EmailLinkRequest } from '../email-link-request';
import { TurnstileComponent } from '../turnstile/turnstile';

/** Asks the backend, behind the captcha, to mail a password-reset link. */
@Component({
  selector: 'app-forgot-password',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, TurnstileComponent],
  templateUrl: './forgot-password.html',
})
export class ForgotPasswordComponent {
  private readonly captcha = viewChild(TurnstileComponent);
  protected readonly request = new EmailLinkRequest('auth_forgot_password', '', this.captcha);
}
