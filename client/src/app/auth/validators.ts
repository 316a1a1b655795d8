import { type AbstractControl, type ValidationErrors, type ValidatorFn, Validators } from '@angular/forms';

const LOCAL_RUN = "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+";
const LABEL = '[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?';
const EMAIL_SHAPE = new RegExp(`^${LOCAL_RUN}(?:\\.${LOCAL_RUN})*@${LABEL}(?:\\.${LABEL})*$`);

/** True for an address in e-mail shape; no top-level domain needed, nothing trimmed. */
export function isEmailShape(value: string): boolean {
  if (value.length > 254) return false;
  const at = value.indexOf('@');
  return at >= 0 && at <= 64 && EMAIL_SHAPE.test(value);
}

/** The e-mail shape check; an empty value passes (the required check catches it). */
export const emailShape: ValidatorFn = (control: AbstractControl<string>): ValidationErrors | null => {
  const value = control.value ?? '';
  return value === '' || isEmailShape(value) ? null : { emailShape: true };
};

/** At least one letter and one digit anywhere in the value. */
export const passwordRule: ValidatorFn = (control: AbstractControl<string>): ValidationErrors | null => {
  const value = control.value ?? '';
  return /[A-Za-z]/.test(value) && /[0-9]/.test(value) ? null : { passwordRule: true };
};

/** A new password's checks, wherever one is chosen: present, at least 8 characters, letters and digits. */
export const newPasswordRules: ValidatorFn[] = [Validators.required, Validators.minLength(8), passwordRule];
