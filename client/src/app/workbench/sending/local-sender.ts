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
import { SEND_TIMEOUT_MS } from '../../core/limits';
import { type LocalRoute, LocalSendRefused, refusalOf, unresolvedMessage } from './local-route';
import { nativeBody } from './native-body';
import { nativeExchange } from './native-exchange';
import type { NativeRequest } from './native-records';
import { sendResponse, storedResponse } from './native-response';
import type { PreparedRequest, SendInput, SendOutcome, SendResult, SendUsage } from './records';
import { sendForm, sendPayload } from './send-encoding';

export const HISTORY_TOO_LARGE = 'This send is too large to keep in history.';

/** Why history could not keep a send, in a sentence of its own: the send itself went out. */
export function historyFailureText(failure: ApiFailure): string {
  if (failure.status === 413) return HISTORY_TOO_LARGE;
  return `This send could not be kept in history. ${apiErrorMessage(failure)}`;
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
      body: await nativeBody(prepared.body, input.files),
      timeout_ms: SEND_TIMEOUT_MS,
    };
    const exchange = await nativeExchange(request, via);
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
}
