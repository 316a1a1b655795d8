/**
 * Keeping a request's URL and its Params rows in step. Text in, value out. The query is taken
 * as typed: nothing is percent-decoded when it is read, and when rows are written back only
 * the characters that would otherwise split or end a row are encoded ("&" and "#", and "=" in
 * a key), so every row reads back as the same row.
 */
import { KeyValueRow } from '../../core/model/request';

export interface UrlParts {
  base: string;
  /** Without the "?". */
  query: string;
  /** From the first "#" on, the "#" included; empty when there is none. */
  hash: string;
}

/** Cuts a URL at its first "#", and what comes before that at its first "?". */
export function splitUrl(url: string): UrlParts {
  const hashAt = url.indexOf('#');
  const hash = hashAt === -1 ? '' : url.slice(hashAt);
  const beforeHash = hashAt === -1 ? url : url.slice(0, hashAt);
  const queryAt = beforeHash.indexOf('?');
  return queryAt === -1
    ? { base: beforeHash, query: '', hash }
    : { base: beforeHash.slice(0, queryAt), query: beforeHash.slice(queryAt + 1), hash };
}

/** The rows of a query text: one per non-empty "&" piece, split at its first "="; all enabled. */
export function parseQuery(query: string): KeyValueRow[] {
  return query
    .split('&')
    .filter((piece) => piece !== '')
    .map((piece) => {
      const eq = piece.indexOf('=');
      return {
        key: eq === -1 ? piece : piece.slice(0, eq),
        value: eq === -1 ? '' : piece.slice(eq + 1),
        description: '',
        enabled: true,
      };
    });
}

const encodeKey = (key: string) => key.replace(/[&#=]/g, (c) => (c === '&' ? '%26' : c === '#' ? '%23' : '%3D'));
const encodeValue = (value: string) => value.replace(/[&#]/g, (c) => (c === '&' ? '%26' : '%23'));

/**
 * The query text of the enabled rows that have a key or a value: "key" when the value is
 * empty, else "key=value", joined by "&".
 */
export function buildQuery(rows: readonly KeyValueRow[]): string {
  return rows
    .filter((r) => r.enabled && (r.key !== '' || r.value !== ''))
    .map((r) => (r.value === '' ? encodeKey(r.key) : `${encodeKey(r.key)}=${encodeValue(r.value)}`))
    .join('&');
}

/** The Params rows after the URL was edited: the URL's query rows, then the old disabled rows. */
export function paramsForUrl(url: string, oldParams: readonly KeyValueRow[]): KeyValueRow[] {
  return [...parseQuery(splitUrl(url).query), ...oldParams.filter((r) => !r.enabled)];
}

/** The URL after the Params rows were edited: the old base, the built query, the old hash. */
export function urlForParams(oldUrl: string, params: readonly KeyValueRow[]): string {
  const { base, hash } = splitUrl(oldUrl);
  const query = buildQuery(params);
  return base + (query ? `?${query}` : '') + hash;
}
