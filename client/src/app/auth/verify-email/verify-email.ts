import { ChangeDetectionStrategy, Component, inject, signal, viewChild } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { apiErrorMessage } from '../../core/api/api-errors';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { AuthShellComponent } from '../auth-shell/auth-shell';
import { TurnstileComponent } from '../turnstile/turnstile';
import { emailShape } from '../validators';

type VerifyState = 'resend' | 'checking' | 'verified' | 'failed';

/** Confirms an address from its mailed link, and mails a new link behind the captcha. */
@Component({
  selector: 'app-verify-email',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, TurnstileComponent],
  templateUrl: './verify-email.html',
})
export class VerifyEmailComponent {
  private readonly api = inject(ApiService);
  private readonly captcha = viewChild(TurnstileComponent);
  private readonly query = inject(ActivatedRoute).snapshot.queryParamMap;

  protected readonly state = signal<VerifyState>('resend');
  protected readonly message = signal('');
  protected readonly form = inject(NonNullableFormBuilder).group({
    email: [this.query.get('email') ?? '', [Validators.required, emailShape]],
  });
  protected readonly captchaToken = signal('');
  protected readonly sending = signal(false);
  protected readonly sent = signal('');
  protected readonly error = signal('');

  constructor() {
    const link = {
      id: this.query.get('id') ?? '',
      hash: this.query.get('hash') ?? '',
      expires: this.query.get('expires') ?? '',
      signature: this.query.get('signature') ?? '',
    };
    if (!link.id || !link.hash || !link.expires || !link.signature) return;
    this.state.set('checking');
    this.api.post('auth_verify_email', link).subscribe({
      next: (reply) => {
        this.state.set('verified');
        this.message.set(reply.message ?? '');
      },
      error: (failure: ApiFailure) => {
        this.state.set('failed');
        this.message.set(apiErrorMessage(failure));
      },
    });
  }

  protected emailInvalid(): boolean {
    const control = this.form.controls.email;
    return control.invalid && control.touched;
  }

  protected resend(): void {
    if (this.form.invalid) {
      this.form.markAllAsTouched();
      return;
    }
    if (!this.captchaToken()) {
      this.error.set('Please complete the human check first.');
      return;
    }
    this.sending.set(true);
    this.error.set('');
    const body = { email: this.form.controls.email.value, turnstile_token: this.captchaToken() };
    this.api.post('auth_resend_verification', body).subscribe({
      next: (reply) => {
        this.sending.set(false);
        if (reply.message) this.sent.set(reply.message);
        this.captcha()?.reset();
      },
      error: (failure: ApiFailure) => {
        this.sending.set(false);
        this.error.set(apiErrorMessage(failure));
        this.captcha()?.reset();
      },
    });
  }
}
