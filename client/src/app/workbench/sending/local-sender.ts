/**
 * Sends one request from this machine: inside the desktop program through its `send_http`
 * command, in a browser through the local agent's `/send`. The backend resolves variables
 * and authorisation first (`request_prepare`); what only the backend may send is refused
 * with a `LocalSendRefused` (the route choice then sends it from the cloud); every exchange
 * that went out, or failed to, is stored in history (`request_history_store`); when history
 * cannot keep it, the outcome still holds the exchange and says why in `history_error`. The
 * result has the shape of the cloud's `request_send`. Holds nothing between sends; a send the caller
 * stops waiting for still runs to its end, history included.
 */
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { desktopCore } from '../../core/desktop';
import { fileToBase64 } from './file-base64';
import { AGENT_URL, isPrivateAddress } from './local-address';
import type { HeaderPair, PreparedRequest, SendInput, SendOutcome, SendResponse, SendResult, SendUsage, StoredResponse } from './records';
import { sendForm, sendPayload } from './send-encoding';
import { SEND_TIMEOUT_MS } from '../../core/limits';

export type LocalRoute = 'desktop' | 'agent';

/** Why a request must go from the cloud instead; the message is the reason. */
export class LocalSendRefused extends Error {
  constructor(readonly reason: string) {
    super(reason);
    this.name = 'LocalSendRefused';
  }
}

export const PUBLIC_ADDRESS = 'public address';
export const MASKED_SECRETS = 'secret values are hidden from viewers';
export const CLOUD_AUTH = 'Digest and NTLM are sent from the cloud';
export const NO_AGENT_ANSWER = 'The agent did not answer.';
export const NOT_SENT = 'The request could not be sent.';
export const HISTORY_TOO_LARGE = 'This send is too large to keep in history.';
export const AGENT_UNREADABLE = "The agent's answer could not be read.";

/** A request body as the native sender reads it. */
export type NativeBody =
  | { mode: 'none' }
  | { mode: 'text'; content: string }
  | { mode: 'form'; fields: HeaderPair[] }
  | { mode: 'multipart'; parts: NativePart[] }
  | { mode: 'binary'; data_base64: string };

export interface NativePart {
  key: string;
  value?: string;
  file_name?: string;
  data_base64?: string;
  content_type?: string | null;
}

/** The native sender's request record; the redirect limit is left at its default. */
export interface NativeRequest {
  method: string;
  url: string;
  headers: HeaderPair[];
  body: NativeBody;
  timeout_ms: number;
}

/** The native sender's response record. */
export interface NativeResponse {
  status: number;
  status_text: string;
  headers: HeaderPair[];
  content_type: string | null;
  is_text: boolean;
  body: string | null;
  body_base64: string | null;
  size: number;
  truncated: boolean;
  time_ms: number;
  final_url: string;
  remote_ip: string | null;
}

/** The message shown for unresolved names, each written as `{{name}}`. */
export function unresolvedMessage(names: readonly string[]): string {
  return `These variables have no value yet: ${names.map((n) => `{{${n}}}`).join(', ')}. Add them to an environment and select it.`;
}

/** Why a prepared request must not go from this machine, in the order the checks apply; null when it may. */
export function refusalOf(prepared: PreparedRequest, privateOnly: boolean): string | null {
  if (privateOnly && !isPrivateAddress(prepared.url)) return PUBLIC_ADDRESS;
  if (prepared.masked) return MASKED_SECRETS;
  if (typeof prepared.curl_auth === 'string' && prepared.curl_auth !== '') return CLOUD_AUTH;
  return null;
}

/** The native body of a prepared one; files come from the send's part-name map. */
export async function nativeBody(prepared: PreparedRequest, files: ReadonlyMap<string, File>): Promise<NativeBody> {
  const body = prepared.body;
  switch (body?.mode) {
    case 'raw':
      return { mode: 'text', content: body.content ?? '' };
    case 'urlencoded':
      return { mode: 'form', fields: body.fields ?? [] };
    case 'form-data': {
      // Made and signed by the backend, boundary and all: sent byte for byte.
      if (typeof body.content_base64 === 'string') return { mode: 'binary', data_base64: body.content_base64 };
      const parts: NativePart[] = [];
      for (const part of body.parts ?? []) {
        const file = part.type === 'file' ? files.get(`file_${part.index}`) : undefined;
        parts.push(
          file
            ? { key: part.key, file_name: file.name, content_type: file.type || null, data_base64: await fileToBase64(file) }
            : { key: part.key, value: part.value },
        );
      }
      return { mode: 'multipart', parts };
    }
    case 'binary': {
      const file = files.get('binary');
      return file ? { mode: 'binary', data_base64: await fileToBase64(file) } : { mode: 'none' };
    }
    default:
      return { mode: 'none' };
  }
}

/** The text of a failed native call or agent request. */
export function failureText(thrown: unknown): string {
  if (typeof thrown === 'string') return thrown;
  if (thrown instanceof Error && thrown.message !== '') return thrown.message;
  if (typeof thrown === 'object' && thrown !== null && typeof (thrown as { message?: unknown }).message === 'string') {
    const message = (thrown as { message: string }).message;
    if (message !== '') return message;
  }
  return NOT_SENT;
}

/** Why history could not keep a send, in a sentence of its own: the send itself went out. */
export function historyFailureText(failure: ApiFailure): string {
  if (failure.status === 413) return HISTORY_TOO_LARGE;
  return `This send could not be kept in history. ${apiErrorMessage(failure)}`;
}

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

function storedResponse(r: NativeResponse): StoredResponse {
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

interface Exchange {
  response: NativeResponse | null;
  error: string | null;
}

@Injectable({ providedIn: 'root' })
export class LocalSenderService {
  private readonly api = inject(ApiService);

  /** Rejects with a `LocalSendRefused`, or with the failure of a backend call or of reading a file. */
  async send(input: SendInput, via: LocalRoute, privateOnly = false): Promise<SendResult> {
    const payload = sendPayload(input);
    // A form-data or file body is prepared with its files (maybe none), as the cloud sends
    // it: the backend then makes its bytes, so a signature covers what goes out.
    const withFiles = input.files.size > 0 || ['form-data', 'binary'].includes(input.request.body.mode);
    const prepare = withFiles ? this.api.postForm('request_prepare', sendForm(input)) : this.api.post('request_prepare', payload);
    const prepared = (await firstValueFrom(prepare)).data;
    const refusal = refusalOf(prepared, privateOnly);
    if (refusal !== null) throw new LocalSendRefused(refusal);
    if ((prepared.unresolved ?? []).length > 0)
      return this.failed(prepared, unresolvedMessage(prepared.unresolved), 'unresolved_variables');
    if (typeof prepared.auth_error === 'string' && prepared.auth_error !== '')
      return this.failed(prepared, prepared.auth_error, 'auth_error');

    const request: NativeRequest = {
      method: prepared.method,
      url: prepared.url,
      headers: prepared.headers,
      body: await nativeBody(prepared, input.files),
      timeout_ms: SEND_TIMEOUT_MS,
    };
    const exchange = await this.exchange(request, via);
    const outcome: SendOutcome = {
      response: exchange.response ? sendResponse(exchange.response) : null,
      error: exchange.error !== null ? { code: 'local_send_failed', message: exchange.error } : null,
      sent: { method: prepared.method, url: prepared.url, headers: [], body: null },
      history_id: 0,
      usage: { today: 0, limit: null },
    };
    // The exchange happened: whatever becomes of its history copy, it is the user's to see.
    try {
      const stored = await firstValueFrom(
        this.api.post('request_history_store', {
          ...payload,
          via,
          response: exchange.response ? storedResponse(exchange.response) : null,
          error: exchange.error !== null ? { message: exchange.error } : null,
          ...(prepared.send_values !== undefined ? { send_values: prepared.send_values } : {}),
        }),
      );
      return { data: { ...outcome, sent: stored.data.sent, history_id: stored.data.history_id, usage: stored.data.usage } };
    } catch (failure) {
      return { data: { ...outcome, usage: await this.usage(), history_error: historyFailureText(failure as ApiFailure) } };
    }
  }

  /** The result of a send that stopped before anything went out; nothing is stored in history. */
  async failed(prepared: PreparedRequest, message: string, code: string): Promise<SendResult> {
    return {
      data: {
        response: null,
        error: { code, message },
        sent: { method: prepared.method, url: prepared.url, headers: [], body: null },
        history_id: 0,
        usage: await this.usage(),
      },
    };
  }

  /** The day's counter, or nothing counted when it cannot be read. */
  private async usage(): Promise<SendUsage> {
    try {
      return (await firstValueFrom(this.api.post('request_usage'))).data;
    } catch {
      // The counter is only shown; a send is not worth an error for it.
      return { today: 0, limit: null };
    }
  }

  private async exchange(request: NativeRequest, via: LocalRoute): Promise<Exchange> {
    try {
      if (via === 'desktop') {
        const core = desktopCore();
        if (!core) return { response: null, error: NOT_SENT };
        return { response: await core.invoke<NativeResponse>('send_http', { req: request }), error: null };
      }
      return await this.agentExchange(request);
    } catch (thrown) {
      return { response: null, error: failureText(thrown) };
    }
  }

  /**
   * The agent's answer. The browser's own texts for a call that found nobody listening or an
   * answer that is not JSON ("Failed to fetch", "Unexpected token...") are no sentences for
   * the user, so each of those gets one of ours.
   */
  private async agentExchange(request: NativeRequest): Promise<Exchange> {
    let answer: Response;
    try {
      answer = await fetch(`${AGENT_URL}/send`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Velmora-Agent': '1' },
        body: JSON.stringify(request),
      });
    } catch (thrown) {
      // A call that reached nobody fails with a TypeError whatever the browser words it as.
      if (thrown instanceof TypeError) return { response: null, error: NO_AGENT_ANSWER };
      throw thrown;
    }
    let reply: { response?: NativeResponse; error?: string } | null;
    try {
      // The agent's status is not looked at: its JSON says what happened.
      reply = (await answer.json()) as typeof reply;
    } catch {
      return { response: null, error: AGENT_UNREADABLE };
    }
    if (reply?.response) return { response: reply.response, error: null };
    return { response: null, error: typeof reply?.error === 'string' && reply.error !== '' ? reply.error : NO_AGENT_ANSWER };
  }
}
