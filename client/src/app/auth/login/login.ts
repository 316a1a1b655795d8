import { ChangeDetectionStrategy, Component, inject, signal, viewChild } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { apiErrorCode, apiErrorMessage } from '../../core/api/api-errors';
import type { ApiErrorBody, ApiFailure } from '../../core/api/api-types';
import { safeAppUrl } from '../../core/routing/app-url';
import { AuthService } from '../../core/session/auth.service';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import { EmailFieldComponent } from '../../core/ui/email-field/email-field';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import { AuthTabsComponent } from '../auth-tabs/auth-tabs';
import { emailShape } from '../validators';

/** Signs in with e-mail and password, then opens the page the user was headed for. */
@Component({
  selector: 'app-login',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, EmailFieldComponent, AuthTabsComponent, TurnstileComponent],
  templateUrl: './login.html',
})
export class LoginComponent {
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  private readonly query = inject(ActivatedRoute).snapshot.queryParamMap;
  private readonly captcha = viewChild(TurnstileComponent);

  protected readonly form = inject(NonNullableFormBuilder).group({
    email: [this.query.get('email') ?? '', [Validators.required, emailShape]],
    password: ['', Validators.required],
  });
  protected readonly loading = signal(false);
  protected readonly error = signal('');
  protected readonly unverified = signal(false);
  protected readonly needCaptcha = signal(false);
  protected readonly captchaToken = signal('');
  protected readonly notice = this.query.get('expired') ? 'Your session ended. Please sign in again.' : '';
  private readonly returnUrl = safeAppUrl(this.query.get('returnUrl'));

  protected invalid(name: 'email' | 'password'): boolean {
    const control = this.form.controls[name];
    return control.invalid && control.touched;
  }

  protected submit(): void {
    if (this.form.invalid) {
      this.form.markAllAsTouched();
      return;
    }
    if (this.needCaptcha() && !this.captchaToken()) {
      this.error.set('Please complete the human check first.');
      return;
    }
    this.loading.set(true);
    this.error.set('');
    this.unverified.set(false);
    const { email, password } = this.form.getRawValue();
    this.auth.login(email, password, this.captchaToken()).subscribe({
      next: () => void this.router.navigateByUrl(this.returnUrl),
      error: (failure: ApiFailure) => this.failed(failure),
    });
  }

  private failed(failure: ApiFailure): void {
    this.loading.set(false);
    if (failure.status === 403 && apiErrorCode(failure) === 'email_unverified') this.unverified.set(true);
    const body = typeof failure.error === 'object' ? (failure.error as ApiErrorBody | null) : null;
    if (failure.status === 428 || body?.captcha_required === true) this.needCaptcha.set(true);
    this.captcha()?.reset();
    this.error.set(apiErrorMessage(failure));
  }
}
