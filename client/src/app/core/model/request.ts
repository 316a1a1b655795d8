/**
 * The request record the whole client edits, saves, sends and shows: `ClientRequest` with its
 * key/value rows and body, the methods, body modes and raw languages the builder offers, and
 * `newRequest`. Plain JSON data, no behaviour; variables stay unsubstituted here (the backend
 * substitutes them when it sends or prepares a request).
 */
import { RequestAuth, defaultAuth } from './auth';

/** The methods a request may have, in the order the method select offers them. */
export const HTTP_METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'] as const;
export type HttpMethod = (typeof HTTP_METHODS)[number];

/** One row of params, headers, URL-encoded fields or form-data parts. */
export interface KeyValueRow {
  key: string;
  /** In a form-data file row: the chosen file's name. */
  value: string;
  /** A note for people; never sent. */
  description: string;
  /** Only enabled rows take part in a send; disabled ones are kept and shown. */
  enabled: boolean;
  /** Form-data rows only; a row without it counts as "text". */
  type?: 'text' | 'file';
}

/** The body modes in the builder's order, with the label it shows. */
export const BODY_MODES = [
  { mode: 'none', label: 'none' },
  { mode: 'form-data', label: 'form-data' },
  { mode: 'urlencoded', label: 'x-www-form-urlencoded' },
  { mode: 'raw', label: 'raw' },
  { mode: 'binary', label: 'binary' },
  { mode: 'graphql', label: 'GraphQL' },
] as const;
export type BodyMode = (typeof BODY_MODES)[number]['mode'];

/** The raw body languages in the builder's order, with the content type the client pairs with each. */
export const RAW_LANGUAGES = [
  { language: 'json', label: 'JSON', contentType: 'application/json' },
  { language: 'text', label: 'Text', contentType: 'text/plain' },
  { language: 'xml', label: 'XML', contentType: 'application/xml' },
  { language: 'html', label: 'HTML', contentType: 'text/html' },
  { language: 'javascript', label: 'JavaScript', contentType: 'application/javascript' },
] as const;
export type RawLanguage = (typeof RAW_LANGUAGES)[number]['language'];

/**
 * A request body. Every field is always present: switching the mode changes only `mode`, so
 * the other modes' contents come back when the user switches back. A binary body's file lives
 * with the workbench's open tab (slot "binary"), never in the record.
 */
export interface RequestBody {
  mode: BodyMode;
  raw: string;
  language: RawLanguage;
  /** Each file row's file lives with the workbench's open tab (slot `file_<index>`), never in the record. */
  formData: KeyValueRow[];
  urlencoded: KeyValueRow[];
  /** `variables` is JSON text as typed, not parsed data. */
  graphql: { query: string; variables: string };
}

/** JavaScript run before the send (`pre`) and after the response (`test`). */
export interface RequestScripts {
  pre: string;
  test: string;
}

/** One HTTP request as the client handles it before it is sent. */
export interface ClientRequest {
  method: string;
  /** As typed, query included; may hold `{{name}}` references. */
  url: string;
  /** The query rows, kept in step with `url`'s query. */
  params: KeyValueRow[];
  headers: KeyValueRow[];
  auth: RequestAuth;
  body: RequestBody;
  scripts: RequestScripts;
}

/** A fresh request with every default; each call returns new lists and objects. */
export function newRequest(method = 'GET'): ClientRequest {
  return {
    method,
    url: '',
    params: [],
    headers: [],
    auth: defaultAuth(),
    body: {
      mode: 'none',
      raw: '',
      language: 'json',
      formData: [],
      urlencoded: [],
      graphql: { query: '', variables: '' },
    },
    scripts: { pre: '', test: '' },
  };
}

/** A new empty row; form-data tables pass `withType` so the row says it is text. */
export function emptyRow(withType = false): KeyValueRow {
  const row: KeyValueRow = { key: '', value: '', description: '', enabled: true };
  if (withType) row.type = 'text';
  return row;
}
