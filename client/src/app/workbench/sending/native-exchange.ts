// One exchange through the native sender: inside the desktop program its `send_http`
// command, in a browser the local agent's `/send`. Every failure comes back as a text.
import { desktopCore } from '../../core/desktop';
import { AGENT_URL } from './local-address';
import type { LocalRoute } from './local-route';
import type { NativeRequest, NativeResponse } from './native-records';

export const NO_AGENT_ANSWER = 'The agent did not answer.';
export const NOT_SENT = 'The request could not be sent.';
export const AGENT_UNREADABLE = "The agent's answer could not be read.";

/** The response, or the text of why there is none. */
export interface Exchange {
  response: NativeResponse | null;
  error: string | null;
}

export async function nativeExchange(request: NativeRequest, via: LocalRoute): Promise<Exchange> {
  try {
    if (via === 'desktop') {
      const core = desktopCore();
      if (!core) return { response: null, error: NOT_SENT };
      return { response: await core.invoke<NativeResponse>('send_http', { req: request }), error: null };
    }
    return await agentExchange(request);
  } catch (thrown) {
    return { response: null, error: failureText(thrown) };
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

/**
 * The agent's answer. The browser's own texts for a call that found nobody listening or an
 * answer that is not JSON ("Failed to fetch", "Unexpected token...") are no sentences for
 * the user, so each of those gets one of ours.
 */
async function agentExchange(request: NativeRequest): Promise<Exchange> {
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
