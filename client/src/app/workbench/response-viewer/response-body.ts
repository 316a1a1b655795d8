/**
 * What the response viewer makes of one outcome, as pure functions: the kind of the body, its
 * Pretty language, the picture address for images, the raw exchange for the console,
 * the views that follow a new response, and the bytes and name of a download.
 */
import type { SendOutcome, SendResponse } from '../sending/records';

export type ResponseKind = 'json' | 'html' | 'xml' | 'text' | 'image' | 'binary';
export type ResponseView = 'pretty' | 'raw' | 'preview';
export type ResponseSection = 'body' | 'headers' | 'cookies' | 'tests' | 'console';

/** Bodies longer than this (in characters) open in Raw, so nothing re-indents or highlights them. */
export const RAW_FIRST_CHARS = 1_048_576;
/** The console shows at most this much of the response body. */
export const CONSOLE_BODY_CHARS = 20_000;

/**
 * JSON by content type or by a body that starts with "[" or "{" after white space; then HTML,
 * XML or plain text by content type. A body that is not text is an image or binary.
 */
export function responseKind(res: SendResponse | null | undefined): ResponseKind {
  if (!res) return 'text';
  const type = (res.content_type ?? '').toLowerCase();
  if (!res.is_text) return type.startsWith('image/') ? 'image' : 'binary';
  if (type.includes('json') || /^\s*[[{]/.test(res.body ?? '')) return 'json';
  if (type.includes('html')) return 'html';
  if (type.includes('xml')) return 'xml';
  return 'text';
}

/** The code editor language of the Pretty view. */
export function prettyLanguage(kind: ResponseKind): 'json' | 'xml' | 'html' | 'text' {
  return kind === 'json' || kind === 'xml' || kind === 'html' ? kind : 'text';
}

/** A data address for the picture element; only image responses with a Base64 body get one. */
export function imageUrl(res: SendResponse | null | undefined, kind: ResponseKind): string | null {
  if (kind !== 'image' || !res?.body_base64) return null;
  return `data:${res.content_type};base64,${res.body_base64}`;
}

/**
 * The view after a new response: a body too long to re-indent opens in Raw, an image in
 * Preview, and Preview falls back to Pretty for anything but HTML. Otherwise the user's choice
 * stays.
 */
export function viewAfter(current: ResponseView, res: SendResponse | null, kind: ResponseKind): ResponseView {
  if (tooLongToIndent(res)) return 'raw';
  if (kind === 'image') return 'preview';
  if (current === 'preview' && kind !== 'html') return 'pretty';
  return current;
}

/** The view shown, and the view the next response starts from. */
export interface ViewState {
  shown: ResponseView;
  carried: ResponseView;
}

/**
 * The views after a new response, by `viewAfter` from the view carried over. Raw for a body
 * too long to re-indent is that response's alone: the next one starts again from the view
 * before it.
 */
export function viewStateAfter(state: ViewState, res: SendResponse | null, kind: ResponseKind): ViewState {
  const shown = viewAfter(state.carried, res, kind);
  return { shown, carried: tooLongToIndent(res) ? state.carried : shown };
}

function tooLongToIndent(res: SendResponse | null): boolean {
  return (res?.body?.length ?? 0) > RAW_FIRST_CHARS;
}

/** The exchange as text: the request line, headers and body sent, then the response or the error. */
export function rawHttp(outcome: SendOutcome | null | undefined): string {
  if (!outcome) return '';
  const { sent, response, error } = outcome;
  const lines = [`${sent.method} ${sent.url}`, ...(sent.headers ?? []).map((h) => `${h.key}: ${h.value}`)];
  if (sent.body) lines.push('', sent.body);
  if (response) {
    lines.push('', '', `HTTP ${response.status} ${response.status_text}`);
    lines.push(...response.headers.map((h) => `${h.key}: ${h.value}`));
    const body = response.body ?? '';
    if (body !== '') {
      lines.push('', body.length > CONSOLE_BODY_CHARS ? `${body.slice(0, CONSOLE_BODY_CHARS)}\n… (cut for the console)` : body);
    }
  } else if (error) {
    lines.push('', '', `Error: ${error.message}`);
  }
  return lines.join('\n');
}

/**
 * The download's file name: the last path segment of the final address (before any "?"), or
 * "response"; a JSON body gets ".json" unless the name has it.
 */
export function downloadName(res: SendResponse, kind: ResponseKind): string {
  const path = res.final_url.split('?', 1)[0];
  const name = path.slice(path.lastIndexOf('/') + 1) || 'response';
  return kind === 'json' && !name.endsWith('.json') ? `${name}.json` : name;
}

/** The downloaded file: the text as UTF-8, or the decoded Base64 body (empty without one). */
export function downloadBlob(res: SendResponse): Blob {
  const type = res.content_type || 'application/octet-stream';
  if (res.is_text) return new Blob([res.body ?? ''], { type });
  const binary = atob(res.body_base64 ?? '');
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type });
}
