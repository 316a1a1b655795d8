/**
 * What the request builder derives from a tab and how it writes edits back, as pure
 * functions: who may edit, the section list with its badges, the file names held for
 * form-data rows, and the new request after an edit (shallow merges; URL and Params kept in
 * step; Beautify through the lossless re-indenter). The builder itself only wires these to
 * the workbench's states.
 */
import { reindentJson } from '../code-editor/json-indent';
import type { ClientRequest, KeyValueRow, RequestBody } from '../../core/model/request';
import { paramsForUrl, urlForParams } from '../url-input/query';

export type BuilderSectionKey = 'params' | 'auth' | 'headers' | 'body' | 'scripts' | 'docs';

/** One button of the section bar; `dot` badges are drawn in the accent colour, others muted. */
export interface BuilderSection {
  key: BuilderSectionKey;
  label: string;
  badge: string | null;
  dot: boolean;
}

/** The label of each auth type in the Authorization badge. */
export const AUTH_BADGES: Readonly<Record<string, string>> = {
  inherit: 'Inherit',
  none: 'None',
  bearer: 'Bearer',
  basic: 'Basic',
  apikey: 'API Key',
  digest: 'Digest',
  ntlm: 'NTLM',
  oauth1: 'OAuth 1.0',
  oauth2: 'OAuth 2.0',
  awsv4: 'AWS',
  jwt: 'JWT',
  signature: 'Signature',
};

/** A viewer's saved request is read-only; a scratch tab (id below 0) is editable by everyone. */
export function isReadonly(canEdit: boolean, tabId: number): boolean {
  return !canEdit && tabId > 0;
}

const activeRows = (rows: readonly KeyValueRow[] | undefined) => (rows ?? []).filter((r) => r.enabled && r.key !== '').length;
const hasText = (text: string | undefined) => (text ?? '').trim() !== '';

/** The six sections in order, each with its badge. */
export function builderSections(request: ClientRequest, description: string | null | undefined): BuilderSection[] {
  const count = (n: number) => (n > 0 ? String(n) : null);
  const dot = (on: boolean) => (on ? '•' : null);
  const sections: Omit<BuilderSection, 'dot'>[] = [
    { key: 'params', label: 'Params', badge: count(activeRows(request.params)) },
    { key: 'auth', label: 'Authorization', badge: AUTH_BADGES[request.auth?.type] ?? request.auth?.type ?? null },
    { key: 'headers', label: 'Headers', badge: count(activeRows(request.headers)) },
    { key: 'body', label: 'Body', badge: dot((request.body?.mode ?? 'none') !== 'none') },
    { key: 'scripts', label: 'Scripts', badge: dot(hasText(request.scripts?.pre) || hasText(request.scripts?.test)) },
    { key: 'docs', label: 'Docs', badge: dot(!!description) },
  ];
  return sections.map((s) => ({ ...s, dot: s.badge === '•' }));
}

/** The tabs' file slot for a form-data row. */
export const formFileSlot = (index: number) => `file_${index}`;
/** The tabs' file slot for a binary body. */
export const BINARY_SLOT = 'binary';

/** Row index to the name of the file the tabs hold for that form-data row of the tab. */
export function formFileNames(files: ReadonlyMap<string, File>, tabId: number): Map<number, string> {
  const prefix = `${tabId}:file_`;
  const names = new Map<number, string>();
  for (const [key, file] of files) {
    if (!key.startsWith(prefix)) continue;
    const index = Number(key.slice(prefix.length));
    if (Number.isInteger(index) && index >= 0) names.set(index, file.name);
  }
  return names;
}

/** The request with whole top-level fields replaced. */
export function patchRequest(request: ClientRequest, patch: Partial<ClientRequest>): ClientRequest {
  return { ...request, ...patch };
}

/** The request with fields of its body replaced; the other modes' contents stay. */
export function withBody(request: ClientRequest, patch: Partial<RequestBody>): ClientRequest {
  return patchRequest(request, { body: { ...request.body, ...patch } });
}

/** The request after the URL was typed: the text as typed, the params rebuilt from its query. */
export function withUrl(request: ClientRequest, url: string): ClientRequest {
  return patchRequest(request, { url, params: paramsForUrl(url, request.params ?? []) });
}

/** The request after the Params table changed: the rows, and the URL's query rebuilt from them. */
export function withParams(request: ClientRequest, params: KeyValueRow[]): ClientRequest {
  return patchRequest(request, { params, url: urlForParams(request.url, params) });
}

/** The raw body re-indented by two spaces without changing a value, or null when it is not JSON. */
export function beautified(request: ClientRequest): string | null {
  return reindentJson(request.body?.raw ?? '');
}

/**
 * The index of the row that the table's Remove took out, when `next` is `previous` less
 * exactly one row; else null. Held files are keyed by row index, so they follow the rows only
 * when the builder moves them down after a removal.
 */
export function removedRow(previous: readonly KeyValueRow[], next: readonly KeyValueRow[]): number | null {
  if (next.length !== previous.length - 1) return null;
  let i = 0;
  while (i < next.length && next[i] === previous[i]) i++;
  for (let j = i; j < next.length; j++) if (next[j] !== previous[j + 1]) return null;
  return i;
}
