/**
 * How a response is described in few words: the colours of a status pill (`statusTone`, shared
 * with the builder's example list) and a byte count for people (`formatBytes`). Pure.
 */

/** The text and background colours of a status pill. */
export interface StatusTone {
  color: string;
  background: string;
}

const ERROR: StatusTone = { color: 'var(--vl-er)', background: 'var(--vl-ers)' };
const SUCCESS: StatusTone = { color: 'var(--vl-ok)', background: 'var(--vl-oks)' };
const REDIRECT: StatusTone = { color: 'var(--vl-vr)', background: 'var(--vl-vrs)' };
const WARNING: StatusTone = { color: 'var(--vl-post)', background: 'rgba(251,191,36,.14)' };

/**
 * The pill colours of a status: none, 0 and 500 up are errors; below 300 success; 300 to 399
 * redirects; 400 to 499 warnings.
 */
export function statusTone(status: number | null | undefined): StatusTone {
  if (!status || status >= 500) return ERROR;
  if (status < 300) return SUCCESS;
  if (status < 400) return REDIRECT;
  return WARNING;
}

const KIB = 1024;
const MIB = 1024 * 1024;

/** "—" for no count; "<n> B" below 1 KiB; KB with one decimal below 1 MiB; MB with two. */
export function formatBytes(n: number | null | undefined): string {
  if (n === null || n === undefined) return '—';
  if (n < KIB) return `${n} B`;
  if (n < MIB) return `${(n / KIB).toFixed(1)} KB`;
  return `${(n / MIB).toFixed(2)} MB`;
}
