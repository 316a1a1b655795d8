import { defaultAuth, normalizeAuth } from '../core/model/auth';
import type { KeyValueRow } from '../core/model/request';
import type { ClientRequest } from '../core/model/request';
import type { DocsEntry, DocsItem } from './docs-types';

const AUTH_LABELS: Record<string, string> = {
  inherit: 'Inherits the collection auth',
  none: 'No auth',
  bearer: 'Bearer token',
  basic: 'Basic auth',
  apikey: 'API key',
  digest: 'Digest auth',
  ntlm: 'NTLM',
  oauth1: 'OAuth 1.0',
  oauth2: 'OAuth 2.0',
  awsv4: 'AWS Signature v4',
  jwt: 'JWT bearer',
  signature: 'Custom signature (HMAC)',
};

const orDash = (text: string) => (text === '' ? '—' : text);

/** One line about an authorisation, with the values as the backend sent them; an absent record counts as no auth. */
export function authSummary(auth: unknown): string {
  const a = auth === undefined || auth === null ? defaultAuth('none') : normalizeAuth(auth);
  const label = AUTH_LABELS[a.type] ?? a.type;
  switch (a.type) {
    case 'bearer':
      return `${label}: ${orDash(a.bearer.token)}`;
    case 'apikey':
      return `${label} in ${a.apikey.in === 'query' ? 'query param' : 'header'} ${a.apikey.key}: ${orDash(a.apikey.value)}`;
    case 'basic':
      return `${label}: ${orDash(a.basic.username)} / ${orDash(a.basic.password)}`;
    case 'oauth2':
      return a.oauth2.accessTokenUrl ? `${label} · token URL ${a.oauth2.accessTokenUrl} (${a.oauth2.grantType.replace('_', ' ')})` : label;
    case 'awsv4':
      return `${label} · ${a.awsv4.service || 'service from host'} · ${a.awsv4.region}`;
    case 'signature': {
      const keys = a.signature.outputs.filter((o) => o.enabled).map((o) => o.key);
      return `${label} · ${a.signature.algorithm.toUpperCase()} → ${keys.join(', ')}`;
    }
    case 'jwt':
      return `${label} · ${a.jwt.algorithm}`;
    default:
      return label;
  }
}

/** The contents in reading order: each folder followed by what it holds. */
export function docsEntries(items: DocsItem[]): DocsEntry[] {
  const children = new Map<number | null, DocsItem[]>();
  for (const item of items) {
    const list = children.get(item.parent_id) ?? [];
    list.push(item);
    children.set(item.parent_id, list);
  }
  const out: DocsEntry[] = [];
  // A folder visited once: a damaged list whose folders hold each other ends instead of looping.
  const seen = new Set<number>();
  const walk = (parent: number | null, depth: number, path: string) => {
    for (const item of children.get(parent) ?? []) {
      out.push({ item, depth, path });
      if (item.type === 'folder' && !seen.has(item.id)) {
        seen.add(item.id);
        walk(item.id, depth + 1, path === '' ? item.name : `${path} / ${item.name}`);
      }
    }
  };
  walk(null, 0, '');
  return out;
}

/** The rows that take part in a send: enabled, with a key. */
export function activeRows(rows: KeyValueRow[] | undefined): KeyValueRow[] {
  return (rows ?? []).filter((r) => r.enabled && r.key !== '');
}

/** JSON written with two-space indents; other text unchanged. */
export function pretty(text: string): string {
  if (text === '') return '';
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}

/** The body text shown for raw and GraphQL bodies. */
export function rawBody(request: ClientRequest): string {
  if (request.body.mode === 'graphql') return request.body.graphql.query;
  return request.body.language === 'json' ? pretty(request.body.raw) : request.body.raw;
}

/** The colour classes of an example's status pill. */
export function statusClass(status: number | null | undefined): string {
  if (!status) return 'bg-s3 text-mu';
  if (status < 300) return 'bg-oks text-ok';
  if (status < 400) return 'bg-vrs text-vr';
  if (status < 500) return 'docs-amber';
  return 'bg-ers text-er';
}

export function countText(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}
