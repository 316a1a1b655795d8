import { type AbstractControl, type ValidationErrors, type ValidatorFn, Validators } from '@angular/forms';
import { isEmailShape } from './email-shape';
import { MIN_PASSWORD } from '../core/limits';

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
export const newPasswordRules: ValidatorFn[] = [Validators.required, Validators.minLength(MIN_PASSWORD), passwordRule];
