/**
 * What a pasted text or a taken file is, decided without any backend call: a cURL command
 * (parsed here), an OpenAPI or Swagger YAML document (sent as text), an environment file
 * (read here), other JSON (sent parsed, for the backend to recognise), or nothing usable.
 */
import type { ClientRequest } from '../../core/model/request';
import { curlTabName, parseCurl } from './curl';
import { type ImportedEnvironment, fromPostmanEnvironment } from '../environments/environment-file';

export const CURL_UNREADABLE = 'Could not read that cURL command. Check that it has a URL.';
export const NOT_IMPORTABLE = 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.';
export const CURL_OPENED = 'cURL opened in a new tab. Save it into a collection when ready.';
export const IMPORT_FILE_TOO_LARGE = 'That file is larger than 10 MB.';

export type ImportKind =
  | { kind: 'curl'; request: ClientRequest; tabName: string }
  | { kind: 'yaml'; text: string }
  | { kind: 'environment'; environment: ImportedEnvironment }
  | { kind: 'data'; data: unknown }
  | { kind: 'refused'; message: string };

const CURL_START = /^curl(\.exe)?\s/i;
const YAML_API = /^\s*(openapi|swagger)\s*:/m;

export function importKind(input: string): ImportKind {
  const text = input.trim();
  if (CURL_START.test(text)) {
    const request = parseCurl(text);
    return request ? { kind: 'curl', request, tabName: curlTabName(request) } : { kind: 'refused', message: CURL_UNREADABLE };
  }
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return YAML_API.test(text) ? { kind: 'yaml', text } : { kind: 'refused', message: NOT_IMPORTABLE };
  }
  // A bare number, text, true, false or null is no file of any kind the backend reads.
  if (typeof data !== 'object' || data === null) return { kind: 'refused', message: NOT_IMPORTABLE };
  if (!Array.isArray(data) && !('info' in data) && !('format' in data)) {
    const environment = fromPostmanEnvironment(data);
    if (environment) return { kind: 'environment', environment };
  }
  return { kind: 'data', data };
}

/** The success text of an environment import, from the stored environment. */
export function environmentImported(name: string, count: number): string {
  return `Environment "${name}" imported with ${count} variables.`;
}
