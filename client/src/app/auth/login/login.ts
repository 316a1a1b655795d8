import { ChangeDetectionStrategy, Component, inject, signal, viewChild } from '@angular/core';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { apiErrorCode, apiErrorMessage } from '../../core/api/api-errors';
import type { ApiErrorBody, ApiFailure } from '../../core/api/api-types';
import { safeAppUrl } from '../../core/routing/app-url';
import { AuthService } from '../../core/session/auth.service';
import { ArrivalFocusDirective } from '../../core/ui/arrival-focus';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import { AuthTabsComponent } from '../auth-tabs/auth-tabs';
import { isEmailShape } from '../email-shape';

type Field = 'email' | 'password';

/**
 * Signs in with e-mail and password, then opens the page the user was headed for. The first
 * screen most users see, so its two fields are plain signals: the forms library would add 44 KB
 * of code and about 2 MB to the desktop window's memory.
 */
@Component({
  selector: 'app-login',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [RouterLink, ArrivalFocusDirective, AuthShellComponent, AuthTabsComponent, TurnstileComponent],
  templateUrl: './login.html',
})
export class LoginComponent {
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  private readonly query = inject(ActivatedRoute).snapshot.queryParamMap;
  private readonly captcha = viewChild(TurnstileComponent);

  protected readonly email = signal(this.query.get('email') ?? '');
  protected readonly password = signal('');
  /** The fields left once (or all of them, by a submit), whose messages may show. */
  private readonly touched = signal<ReadonlySet<Field>>(new Set());
  protected readonly loading = signal(false);
  protected readonly error = signal('');
  protected readonly unverified = signal(false);
  protected readonly needCaptcha = signal(false);
  protected readonly captchaToken = signal('');
  protected readonly notice = this.query.get('expired') ? 'Your session ended. Please sign in again.' : '';
  private readonly returnUrl = safeAppUrl(this.query.get('returnUrl'));

  protected invalid(name: Field): boolean {
    return this.touched().has(name) && !this.valid(name);
  }

  protected touch(name: Field): void {
    if (!this.touched().has(name)) this.touched.set(new Set([...this.touched(), name]));
  }

  private valid(name: Field): boolean {
    return name === 'email' ? isEmailShape(this.email()) : this.password() !== '';
  }

  protected submit(event: Event): void {
    // No action to go to: the page stays and the sign-in goes through the API.
    event.preventDefault();
    if (!this.valid('email') || !this.valid('password')) {
      this.touched.set(new Set(['email', 'password']));
      return;
    }
    if (this.needCaptcha() && !this.captchaToken()) {
      this.error.set('Please complete the human check first.');
      return;
    }
    this.loading.set(true);
    this.error.set('');
    this.unverified.set(false);
    this.auth.login(this.email(), this.password(), this.captchaToken()).subscribe({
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
