import type { Action, NoFields } from '../core/api/api-actions';
import type { ApiFailure } from '../core/api/api-types';

/** Whether the backend and its database answer. */
export interface HealthReport {
  /** "ok", "down", or another text shown as it is. */
  database: string;
  server_time: string;
  version: string;
}

declare module '../core/api/api-actions' {
  interface ApiActions {
    system_health: Action<NoFields, HealthReport>;
  }
}

/** The health record a failed check's body may carry, or null. */
export function failureHealth(failure: ApiFailure): HealthReport | null {
  const body = failure.error;
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return null;
  const data = (body as { data?: unknown }).data;
  return data !== null && typeof data === 'object' && !Array.isArray(data) ? (data as HealthReport) : null;
}

/** The sentence for a failed check. */
export function healthError(failure: ApiFailure): string {
  return failure.status === 0 ? 'Cannot reach the API server.' : `API returned ${failure.status}.`;
}
