/**
 * `fromPostmanEnvironment`: an environment file (the interchange format's, or one this client
 * exported) as the name and variable rows `environment_store` takes for a new environment;
 * null when the value is not such a file. Entries that are not variables are dropped.
 */
import type { VariableRow } from './environment-types';
import { MAX_ENVIRONMENT_NAME } from '../../core/limits';

export interface ImportedEnvironment {
  name: string;
  variables: VariableRow[];
}

/** The largest file the environments dialog reads, in bytes. */
export const ENVIRONMENT_FILE_MAX = 2 * 1024 * 1024;
export const ENVIRONMENT_FILE_TOO_LARGE = 'That file is larger than 2 MB.';
export const NOT_AN_ENVIRONMENT = 'This is not a Postman or Velmora environment file.';
export const DEFAULT_ENVIRONMENT_NAME = 'Imported environment';

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function valueText(v: unknown): string {
  if (v === undefined || v === null) return '';
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v);
}

export function fromPostmanEnvironment(value: unknown): ImportedEnvironment | null {
  if (!isObject(value)) return null;
  const list = Array.isArray(value['values']) ? value['values'] : Array.isArray(value['variable']) ? value['variable'] : null;
  if (list === null) return null;
  const variables: VariableRow[] = list
    .filter((e): e is Record<string, unknown> => isObject(e) && typeof e['key'] === 'string')
    .map((e) => ({
      key: e['key'] as string,
      value: valueText(e['value']),
      type: e['type'] === 'secret' ? 'secret' : 'default',
      enabled: !(e['enabled'] === false || e['disabled'] === true),
      description: typeof e['description'] === 'string' ? e['description'] : '',
    }));
  const raw = value['name'];
  const name =
    typeof raw === 'string' && raw.trim() !== '' ? [...raw.trim()].slice(0, MAX_ENVIRONMENT_NAME).join('') : DEFAULT_ENVIRONMENT_NAME;
  return { name, variables };
}

/** A file's text as an environment; null when it is not JSON or not an environment file. */
export function readEnvironmentFile(text: string): ImportedEnvironment | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return fromPostmanEnvironment(value);
}

/** The environment a chosen file holds, or the text of why it holds none. */
export async function environmentOfFile(file: File): Promise<ImportedEnvironment | string> {
  if (file.size > ENVIRONMENT_FILE_MAX) return ENVIRONMENT_FILE_TOO_LARGE;
  try {
    return readEnvironmentFile(await file.text()) ?? NOT_AN_ENVIRONMENT;
  } catch {
    return NOT_AN_ENVIRONMENT;
  }
}
