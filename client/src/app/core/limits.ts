/**
 * The caps the backend enforces that the client applies as well, so that a user meets them
 * while typing or choosing a file rather than as a refused save. Each names its twin in the
 * backend (under backend/src); change the two together. Caps only the client keeps (the
 * runner's iterations, script time-outs, tab names) stay beside the code they limit.
 */

/** Characters of a collection's, folder's, request's or example's name: `kMaxCollectionNameLength` (core/limits.h). */
export const MAX_COLLECTION_NAME = 150;

/** Characters of a user's or a workspace's name: `kMaxNameLength` (core/limits.h). */
export const MAX_NAME = 100;

/** Characters of an e-mail address: `kMaxEmailLength` (core/limits.h). */
export const MAX_EMAIL = 191;

/** Characters of a new password at least, with a letter and a digit: `is_strong_password` (api/fields.cc). */
export const MIN_PASSWORD = 8;

/** Characters of a workspace's description: `kMaxDescriptionLength` (core/limits.h). */
export const MAX_DESCRIPTION = 500;

/** Characters of an environment's name: `kMaxEnvironmentNameLength` (core/limits.h). */
export const MAX_ENVIRONMENT_NAME = 100;

/** Characters of a variable's name: `kMaxVariableNameLength` (core/limits.h). */
export const MAX_VARIABLE_NAME = 200;

/** Milliseconds a mock server holds each answer back at most: `kMaxMockDelayMs` (mocks/routing.h). */
export const MAX_MOCK_DELAY_MS = 3000;

/** Bytes of a file the Import dialog reads; `kMaxImportBody` (core/limits.h) takes it sent as one JSON string. */
export const MAX_IMPORT_FILE = 10 * 1024 * 1024;

/** Entries of the history list's one page: `kHistoryPageSize` (core/limits.h). */
export const HISTORY_PAGE_SIZE = 50;

/** Users on one page of the administrator's list: `kAdminUsersPerPage` (core/limits.h). */
export const ADMIN_USERS_PAGE_SIZE = 20;

/** Milliseconds a send from this computer may take, as a cloud send: `kSendTimeoutMs` (outbound/limits.h). */
export const SEND_TIMEOUT_MS = 30_000;
