import type { ApiErrorBody, ApiFailure } from './api-types';

function errorBody(failure: ApiFailure): ApiErrorBody | null {
  const e = failure.error;
  return e !== null && typeof e === 'object' && !Array.isArray(e) ? e : null;
}

/** The sentence shown to the user for a failed call. */
export function apiErrorMessage(failure: ApiFailure): string {
  if (failure.status === 0) return 'Cannot reach the server. Check your connection and try again.';
  if (failure.status === 429) return 'Too many attempts. Please wait a minute and try again.';
  const message = errorBody(failure)?.message;
  if (typeof message === 'string' && message !== '') return message;
  return 'Something went wrong. Please try again.';
}

/** Field name → the first backend message for it, in the order the body lists them. */
export function apiFieldErrors(failure: ApiFailure): Record<string, string> {
  const errors = errorBody(failure)?.errors;
  const out: Record<string, string> = {};
  if (errors === null || typeof errors !== 'object' || Array.isArray(errors)) return out;
  for (const [field, value] of Object.entries(errors)) {
    const first = Array.isArray(value) ? value[0] : value;
    if (first !== undefined) out[field] = String(first);
  }
  return out;
}

/** The failure's `code`, when its body carries one. */
export function apiErrorCode(failure: ApiFailure): string | undefined {
  const code = errorBody(failure)?.code;
  return typeof code === 'string' ? code : undefined;
}
