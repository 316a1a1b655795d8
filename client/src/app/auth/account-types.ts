import type { Action } from '../core/api/api-actions';

/** A request for a mailed link behind the captcha: a password reset or a new verification. */
export interface EmailLinkBody {
  email: string;
  turnstile_token: string;
}

/** The actions that mail a link for an address. */
export type EmailLinkAction = 'auth_forgot_password' | 'auth_resend_verification';

/** A new account; `website` is the honeypot field that people leave empty. */
export interface RegisterBody {
  name: string;
  email: string;
  password: string;
  password_confirmation: string;
  website: string;
  turnstile_token: string;
}

/** The signed parts of a mailed verification link. */
export interface VerifyEmailBody {
  id: string;
  hash: string;
  expires: string;
  signature: string;
}

/** A new password for the address and token of a mailed reset link. */
export interface ResetPasswordBody {
  email: string;
  token: string;
  password: string;
  password_confirmation: string;
}

// The accounts pages read only the reply's `message`.
declare module '../core/api/api-actions' {
  interface ApiActions {
    auth_register: Action<RegisterBody, unknown>;
    auth_verify_email: Action<VerifyEmailBody, unknown>;
    auth_resend_verification: Action<EmailLinkBody, unknown>;
    auth_forgot_password: Action<EmailLinkBody, unknown>;
    auth_reset_password: Action<ResetPasswordBody, unknown>;
  }
}
