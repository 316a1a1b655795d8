import { ChangeDetectionStrategy, Component, viewChild } from '@angular/core';
import { ReactiveFormsModule } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import { EmailFieldComponent } from '../../core/ui/email-field/email-field';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import { EmailLinkRequest } from '../email-link-request';

/** Asks the backend, behind the captcha, to mail a password-reset link. */
@Component({
  selector: 'app-forgot-password',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, EmailFieldComponent, TurnstileComponent],
  templateUrl: './forgot-password.html',
})
export class ForgotPasswordComponent {
  private readonly captcha = viewChild(TurnstileComponent);
  protected readonly request = new EmailLinkRequest('auth_forgot_password', '', this.captcha);
}
