/**
 * What reopening a history entry shows: the tab's name and a finished run made from the
 * stored exchange. Responses stored by the local routes lack fields the viewer reads
 * (cookies, timings, redirects...), so every field starts at its empty value and the stored
 * ones go over it.
 */
import type { SendError, SendOutcome, SendResponse, SendUsage, TabRun } from '../sending/records';
import type { HistoryDetail } from './history-types';

const TAB_NAME_MAX = 60;
// The code a failure stored as its sentence alone is shown with.
const STORED_FAILURE_CODE = 'send_failed';

/** The saved request's name, or the URL without its scheme, cut to 60 characters. */
export function historyTabName(detail: Pick<HistoryDetail, 'item_name' | 'url'>): string {
  if (detail.item_name) return detail.item_name;
  return detail.url.replace(/^https?:\/\//, '').slice(0, TAB_NAME_MAX);
}

/** The URL as the sidebar labels it: without its scheme, whole. */
export function historyLabel(entry: Pick<HistoryDetail, 'item_name' | 'url'>): string {
  return entry.item_name || entry.url.replace(/^https?:\/\//, '');
}

function emptyResponse(finalUrl: string): SendResponse {
  return {
    status: 0,
    status_text: '',
    headers: [],
    cookies: [],
    content_type: null,
    is_text: true,
    body: null,
    body_base64: null,
    size: 0,
    body_size: 0,
    truncated: false,
    time_ms: 0,
    timings: { dns_ms: 0, connect_ms: 0, tls_ms: 0, ttfb_ms: 0 },
    remote_ip: null,
    final_url: finalUrl,
    redirects: [],
  };
}

/**
 * The stored failure as the viewer reads it: {code, message}, or, for an entry stored as its
 * sentence alone, that sentence with the generic code; null when nothing readable is stored.
 */
export function storedFailure(stored: unknown): SendError | null {
  if (typeof stored === 'string') return stored === '' ? null : { code: STORED_FAILURE_CODE, message: stored };
  if (stored === null || typeof stored !== 'object') return null;
  const { code, message } = stored as { code?: unknown; message?: unknown };
  if (typeof message !== 'string' || message === '') return null;
  return { code: typeof code === 'string' && code !== '' ? code : STORED_FAILURE_CODE, message };
}

/** The finished run a reopened entry shows; `usage` is the history's last counter, if any. */
export function historyRun(detail: HistoryDetail, usage: SendUsage | null): TabRun {
  const meta = detail.response_meta;
  const failed = meta !== null && typeof meta === 'object' && 'error' in meta;
  const response =
    meta !== null && typeof meta === 'object' && !failed
      ? { ...emptyResponse(detail.url), ...meta, body: detail.response_body, body_base64: null }
      : null;
  let error: SendOutcome['error'] = failed ? storedFailure((meta as { error: unknown }).error) : null;
  if (!error && !response) error = storedFailure(detail.error);
  return {
    sending: false,
    fromHistory: true,
    outcome: {
      response,
      error,
      sent: { method: detail.method, url: detail.url, headers: [], body: null },
      history_id: detail.id,
      usage: usage ?? { today: 0, limit: null },
    },
  };
}
