import { ChangeDetectionStrategy, Component, inject, signal, viewChild } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { RouterLink } from '@angular/router';
import { apiErrorMessage } from '../../core/api/api-errors';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { AuthShellComponent } from '../auth-shell/auth-shell';
import { TurnstileComponent } from '../turnstile/turnstile';
import { emailShape } from '../validators';

/** Asks the backend, behind the captcha, to mail a password-reset link. */
@Component({
  selector: 'app-forgot-password',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, TurnstileComponent],
  templateUrl: './forgot-password.html',
})
export class ForgotPasswordComponent {
  private readonly api = inject(ApiService);
  private readonly captcha = viewChild(TurnstileComponent);
  protected readonly form = inject(NonNullableFormBuilder).group({ email: ['', [Validators.required, emailShape]] });
  protected readonly captchaToken = signal('');
  protected readonly loading = signal(false);
  protected readonly sent = signal('');
  protected readonly error = signal('');

  protected emailInvalid(): boolean {
    const control = this.form.controls.email;
    return control.invalid && control.touched;
  }

  protected submit(): void {
    if (this.form.invalid) {
      this.form.markAllAsTouched();
      return;
    }
    if (!this.captchaToken()) {
      this.error.set('Please complete the human check first.');
      return;
    }
    this.loading.set(true);
    this.error.set('');
    const body = { email: this.form.controls.email.value, turnstile_token: this.captchaToken() };
    this.api.post('auth_forgot_password', body).subscribe({
      next: (reply) => {
        this.loading.set(false);
        this.sent.set(reply.message ?? '');
      },
      error: (failure: ApiFailure) => {
        this.loading.set(false);
        this.error.set(apiErrorMessage(failure));
        this.captcha()?.reset();
      },
    });
  }
}
