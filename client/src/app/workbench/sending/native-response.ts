// The native sender's response as the viewer shows it and as history keeps it.
import type { NativeResponse } from './native-records';
import type { SendResponse, StoredResponse } from './records';

/** The viewer's response record from the native one: the fields only the cloud measures stay empty. */
export function sendResponse(r: NativeResponse): SendResponse {
  return {
    status: r.status,
    status_text: r.status_text,
    headers: r.headers,
    cookies: [],
    content_type: r.content_type,
    is_text: r.is_text,
    body: r.body,
    body_base64: r.body_base64,
    size: r.size,
    body_size: r.size,
    truncated: r.truncated,
    time_ms: r.time_ms,
    timings: { dns_ms: 0, connect_ms: 0, tls_ms: 0, ttfb_ms: 0 },
    remote_ip: r.remote_ip,
    final_url: r.final_url,
    redirects: [],
  };
}

/** The response as history stores it: base64 bodies are not kept. */
export function storedResponse(r: NativeResponse): StoredResponse {
  return {
    status: r.status,
    status_text: r.status_text,
    headers: r.headers,
    body: r.is_text ? r.body : null,
    is_text: r.is_text,
    size: r.size,
    time_ms: r.time_ms,
    final_url: r.final_url,
    content_type: r.content_type,
  };
}
