// Send outcomes for the viewer's tests: a 200 JSON response and its outcome, each field
// replaceable.
import type { SendOutcome, SendResponse } from '../app/workbench/sending/records';

export function response(fields: Partial<SendResponse> = {}): SendResponse {
  return {
    status: 200,
    status_text: 'OK',
    headers: [],
    cookies: [],
    content_type: 'application/json',
    is_text: true,
    body: '{}',
    body_base64: null,
    size: 2,
    body_size: 2,
    truncated: false,
    time_ms: 12,
    timings: { dns_ms: 1, connect_ms: 2, tls_ms: 0, ttfb_ms: 9 },
    remote_ip: '127.0.0.1',
    final_url: 'http://127.0.0.1/x',
    redirects: [],
    ...fields,
  };
}

export function outcome(fields: Partial<SendOutcome> = {}): SendOutcome {
  return {
    response: response(),
    error: null,
    sent: { method: 'GET', url: 'http://127.0.0.1/x', headers: [], body: null },
    history_id: 1,
    usage: { today: 1, limit: null },
    ...fields,
  };
}
