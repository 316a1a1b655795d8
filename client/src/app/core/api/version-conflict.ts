/**
 * The one reading of a refused save. Records that several people edit carry a `version`; a
 * save made with an older one than the stored record is answered 409 "version_conflict",
 * with the stored record in `data` and a sentence naming who saved it. The editor that made
 * the save asks `overwriteQuestion`: yes saves again with `force`, no takes their record.
 */
import type { ConfirmOptions } from '../dialog/dialog-types';
import { apiErrorCode } from './api-errors';
import type { ApiErrorBody, ApiFailure } from './api-types';

/** Their newer record and the backend's sentence about it. */
export interface VersionConflict<T> {
  theirs: T;
  message: string;
}

/** What was refused, as the question names it. */
export type ConflictNoun = 'request' | 'collection' | 'environment';

/** The conflict a failed save reports, or null for any other failure (whose text the caller shows). */
export function versionConflict<T>(failure: ApiFailure): VersionConflict<T> | null {
  const body = typeof failure.error === 'object' ? (failure.error as ApiErrorBody | null) : null;
  if (failure.status !== 409 || apiErrorCode(failure) !== 'version_conflict' || !body?.data) return null;
  return { theirs: body.data as T, message: body.message ?? '' };
}

/** The question that settles a conflict: confirming overwrites their version, cancelling loads it. */
export function overwriteQuestion(noun: ConflictNoun, message: string): ConfirmOptions {
  return {
    title: `Someone else saved this ${noun}`,
    message: `${message} Keep your version and overwrite theirs, or cancel to load their version.`.trim(),
    confirmText: 'Overwrite with mine',
    danger: true,
  };
}
