// The authorisation editor's record changes and texts, apart from the page: ready signature
// builder settings, output rows, placeholder insertion, the token answer's sentence and the
// signing preview's lines. Every change returns a new record; none changes its input.
import { type RequestAuth, type SignatureOutput, newSignatureOutput } from '../../core/model/auth';
import type { PreparedRequest } from '../sending/records';

export interface SignatureTemplate {
  key: string;
  label: string;
  hint: string;
  settings: Omit<RequestAuth['signature'], 'outputs'>;
  outputs: SignatureOutput[];
}

const out = (key: string, value: string): SignatureOutput => ({ key, value, enabled: true });

export const SIGNATURE_TEMPLATES: readonly SignatureTemplate[] = [
  {
    key: 'phonepe',
    label: 'PhonePe X-VERIFY (Standard Checkout v1)',
    hint: 'Send the body as {"request":"{{requestBase64}}"} and set requestBase64, saltKey and saltIndex in your environment. Change /pg/v1/pay to the endpoint you call.',
    settings: {
      algorithm: 'sha256',
      encoding: 'hex',
      addTo: 'header',
      secret: '',
      secretBase64: false,
      stringToSign: '{{requestBase64}}/pg/v1/pay{{saltKey}}',
    },
    outputs: [out('X-VERIFY', '{{signature}}###{{saltIndex}}')],
  },
  {
    key: 'body-hmac',
    label: 'Body HMAC-SHA256 (Razorpay-style webhooks)',
    hint: 'Signs the exact request body with webhookSecret. Use it to test your own webhook endpoint the way the gateway calls it.',
    settings: {
      algorithm: 'hmac-sha256',
      encoding: 'hex',
      addTo: 'header',
      secret: '{{webhookSecret}}',
      secretBase64: false,
      stringToSign: '{{body}}',
    },
    outputs: [out('X-Razorpay-Signature', '{{signature}}')],
  },
  {
    key: 'timestamp-body',
    label: 'Timestamp + body HMAC (t=…,v1=…)',
    hint: 'Signs "timestamp.body" with signingSecret and sends t= and v1= in one header, a common webhook scheme.',
    settings: {
      algorithm: 'hmac-sha256',
      encoding: 'hex',
      addTo: 'header',
      secret: '{{signingSecret}}',
      secretBase64: false,
      stringToSign: '{{timestamp}}.{{body}}',
    },
    outputs: [out('X-Signature', 't={{timestamp}},v1={{signature}}')],
  },
  {
    key: 'method-path',
    label: 'Timestamp + method + path + body HMAC',
    hint: 'A common partner and exchange API scheme. Check the provider docs for the exact header names and the order of the parts.',
    settings: {
      algorithm: 'hmac-sha256',
      encoding: 'hex',
      addTo: 'header',
      secret: '{{apiSecret}}',
      secretBase64: false,
      stringToSign: '{{timestamp}}{{method}}{{path}}{{body}}',
    },
    outputs: [out('X-Timestamp', '{{timestamp}}'), out('X-Signature', '{{signature}}')],
  },
];

type Settings = Exclude<keyof RequestAuth, 'type'>;

/** The record with one settings object merged with a change. */
export function withSettings<K extends Settings>(auth: RequestAuth, name: K, change: Partial<RequestAuth[K]>): RequestAuth {
  return { ...auth, [name]: { ...auth[name], ...change } };
}

/** The record with a template's settings over the current signature settings, its outputs copied. */
export function withTemplate(auth: RequestAuth, template: SignatureTemplate): RequestAuth {
  return { ...auth, signature: { ...auth.signature, ...template.settings, outputs: template.outputs.map((o) => ({ ...o })) } };
}

/** Changes output `index`; the index one past the last (the blank row) appends a new output with the change. */
export function withOutput(auth: RequestAuth, index: number, change: Partial<SignatureOutput>): RequestAuth {
  const outputs = [...auth.signature.outputs];
  outputs[index] = { ...(index < outputs.length ? outputs[index] : newSignatureOutput()), ...change };
  return withSettings(auth, 'signature', { outputs });
}

export function withoutOutput(auth: RequestAuth, index: number): RequestAuth {
  return withSettings(auth, 'signature', { outputs: auth.signature.outputs.filter((_, i) => i !== index) });
}

/** The text with `{{name}}` in place of the selection; also the caret just after it. */
export function insertPlaceholder(text: string, name: string, start: number, end: number): { text: string; caret: number } {
  const inserted = `{{${name}}}`;
  const from = Math.max(0, Math.min(start, text.length));
  const to = Math.max(from, Math.min(end, text.length));
  return { text: text.slice(0, from) + inserted + text.slice(to), caret: from + inserted.length };
}

/** The sentence after a token arrived: whole minutes, halves rounded up. */
export function tokenReceivedText(expiresIn: number | undefined): string {
  if (!expiresIn) return 'Access token received.';
  return `Access token received. It expires in ${Math.floor(expiresIn / 60 + 0.5)} min.`;
}

export interface PreviewRow {
  label: string;
  value: string;
}

/** The preview's rows of signing steps, by key, each key's underscores shown as spaces. */
export function previewRows(debug: Record<string, unknown> | undefined): PreviewRow[] {
  if (!debug) return [];
  return Object.keys(debug)
    .sort()
    .map((key) => {
      const value = debug[key];
      return { label: key.replaceAll('_', ' '), value: typeof value === 'string' ? value : JSON.stringify(value, null, 2) };
    });
}

/**
 * "Added to the request": the request line, then each prepared header the signing may have
 * added (authorization…, x-amz-…, or named like one of the builder's outputs, switched on or
 * not), in the prepared order.
 */
export function previewAdded(prepared: Pick<PreparedRequest, 'method' | 'url' | 'headers'>, outputs: readonly SignatureOutput[]): string {
  const named = new Set(outputs.map((o) => o.key.toLowerCase()).filter((k) => k !== ''));
  const lines = [`${prepared.method} ${prepared.url}`];
  for (const h of prepared.headers ?? []) {
    const key = h.key.toLowerCase();
    if (key.startsWith('authorization') || key.startsWith('x-amz-') || named.has(key)) lines.push(`${h.key}: ${h.value}`);
  }
  return lines.join('\n');
}
