import { ChangeDetectionStrategy, Component, inject, signal, viewChild } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { apiErrorMessage, apiFieldErrors } from '../../core/api/api-errors';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { APP_SETTINGS } from '../../core/settings';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import { EmailFieldComponent } from '../../core/ui/email-field/email-field';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import type { RegisterBody } from '../account-types';
import { AuthTabsComponent } from '../auth-tabs/auth-tabs';
import { emailShape, newPasswordRules } from '../validators';
import { MAX_EMAIL, MAX_NAME } from '../../core/limits';

type Field = 'name' | 'email' | 'password' | 'password_confirmation';

const MESSAGES: Record<Field, string> = {
  name: 'Enter your name.',
  email: 'Enter a valid email address.',
  password: 'Use at least 8 characters with letters and numbers.',
  password_confirmation: 'Confirm your password.',
};

/** Creates an account behind the captcha, then asks the user to open the mailed link. */
@Component({
  selector: 'app-register',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, EmailFieldComponent, AuthTabsComponent, TurnstileComponent],
  templateUrl: './register.html',
})
export class RegisterComponent {
  private readonly api = inject(ApiService);
  private readonly captcha = viewChild(TurnstileComponent);
  protected readonly siteUrl = inject(APP_SETTINGS).siteUrl;
  protected readonly invitedEmail = inject(ActivatedRoute).snapshot.queryParamMap.get('email') ?? '';

  protected readonly form = inject(NonNullableFormBuilder).group({
    name: ['', [Validators.required, Validators.maxLength(MAX_NAME)]],
    email: [this.invitedEmail, [Validators.required, emailShape, Validators.maxLength(MAX_EMAIL)]],
    password: ['', newPasswordRules],
    password_confirmation: ['', Validators.required],
    website: [''],
  });
  protected readonly loading = signal(false);
  protected readonly error = signal('');
  protected readonly serverErrors = signal<Record<string, string>>({});
  protected readonly captchaToken = signal('');
  protected readonly doneEmail = signal('');

  /** The message under a field: the backend's first, then the control's own once touched. */
  protected fieldError(name: Field): string {
    const server = this.serverErrors()[name];
    if (server !== undefined) return server;
    const control = this.form.controls[name];
    if (!control.touched) return '';
    if (name === 'password_confirmation' && control.value !== this.form.controls.password.value) {
      return 'Passwords do not match.';
    }
    return control.invalid ? MESSAGES[name] : '';
  }

  protected submit(): void {
    const v = this.form.getRawValue();
    if (this.form.invalid || v.password !== v.password_confirmation) {
      this.form.markAllAsTouched();
      return;
    }
    if (!this.captchaToken()) {
      this.error.set('Please complete the human check first.');
      return;
    }
    this.loading.set(true);
    this.error.set('');
    this.serverErrors.set({});
    const body: RegisterBody = {
      name: v.name,
      email: v.email,
      password: v.password,
      password_confirmation: v.password_confirmation,
      website: v.website,
      turnstile_token: this.captchaToken(),
    };
    this.api.post('auth_register', body).subscribe({
      next: () => {
        this.loading.set(false);
        this.doneEmail.set(v.email.trim().toLowerCase());
      },
      error: (failure: ApiFailure) => {
        this.loading.set(false);
        this.serverErrors.set(apiFieldErrors(failure));
        this.error.set(apiErrorMessage(failure));
        this.captcha()?.reset();
      },
    });
  }
}
