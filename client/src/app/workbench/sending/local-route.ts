// What may go from this machine: a request the backend prepared is refused for the local
// routes when only the backend may send it, and stops before it goes out when names or its
// authorisation did not resolve.
import { isPrivateAddress } from './local-address';
import type { PreparedRequest } from './records';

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

/** Why a prepared request must not go from this machine, in the order the checks apply; null when it may. */
export function refusalOf(prepared: PreparedRequest, privateOnly: boolean): string | null {
  if (privateOnly && !isPrivateAddress(prepared.url)) return PUBLIC_ADDRESS;
  if (prepared.masked) return MASKED_SECRETS;
  if (typeof prepared.curl_auth === 'string' && prepared.curl_auth !== '') return CLOUD_AUTH;
  return null;
}

/** The message shown for unresolved names, each written as `{{name}}`. */
export function unresolvedMessage(names: readonly string[]): string {
  return `These variables have no value yet: ${names.map((n) => `{{${n}}}`).join(', ')}. Add them to an environment and select it.`;
}
