import { type Signal, inject, signal } from '@angular/core';
import { NonNullableFormBuilder, Validators } from '@angular/forms';
import { apiErrorMessage } from '../core/api/api-errors';
import { ApiService } from '../core/api/api.service';
import type { ApiFailure } from '../core/api/api-types';
import type { TurnstileComponent } from '../core/ui/turnstile/turnstile';
import type { EmailLinkAction, EmailLinkBody } from './account-types';
import { emailShape } from './validators';

/**
 * The e-mail-only form behind the captcha that asks the backend to mail a link (a password
 * reset, a new verification). Made in a component's injection context. The captcha is reset
 * after every answer: a token passes one check only.
 */
export class EmailLinkRequest {
  private readonly api = inject(ApiService);
  readonly form;
  readonly captchaToken = signal('');
  readonly sending = signal(false);
  /** The backend's confirmation, once a link is on its way. */
  readonly sent = signal('');
  readonly error = signal('');

  constructor(
    private readonly action: EmailLinkAction,
    email: string,
    private readonly captcha: Signal<TurnstileComponent | undefined>,
  ) {
    this.form = inject(NonNullableFormBuilder).group({ email: [email, [Validators.required, emailShape]] });
  }

  emailInvalid(): boolean {
    const control = this.form.controls.email;
    return control.invalid && control.touched;
  }

  send(): void {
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
    const body: EmailLinkBody = { email: this.form.controls.email.value, turnstile_token: this.captchaToken() };
    this.api.post(this.action, body).subscribe({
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
