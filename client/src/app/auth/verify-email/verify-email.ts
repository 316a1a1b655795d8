import { ChangeDetectionStrategy, Component, inject, signal, viewChild } from '@angular/core';
import { ReactiveFormsModule } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { apiErrorMessage } from '../../core/api/api-errors';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import { EmailFieldComponent } from '../../core/ui/email-field/email-field';
import { TurnstileComponent } from '../../core/ui/turnstile/turnstile';
import type { VerifyEmailBody } from '../account-types';
import { EmailLinkRequest } from '../email-link-request';

type VerifyState = 'resend' | 'checking' | 'verified' | 'failed';

/** Confirms an address from its mailed link, and mails a new link behind the captcha. */
@Component({
  selector: 'app-verify-email',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent, EmailFieldComponent, TurnstileComponent],
  templateUrl: './verify-email.html',
})
export class VerifyEmailComponent {
  private readonly api = inject(ApiService);
  private readonly captcha = viewChild(TurnstileComponent);
  private readonly query = inject(ActivatedRoute).snapshot.queryParamMap;

  protected readonly state = signal<VerifyState>('resend');
  protected readonly message = signal('');
  protected readonly request = new EmailLinkRequest('auth_resend_verification', this.query.get('email') ?? '', this.captcha);

  constructor() {
    const link: VerifyEmailBody = {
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
}
