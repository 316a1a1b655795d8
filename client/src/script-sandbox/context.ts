// Reads the posted context into the worker's own copies: the defaults for missing fields,
// the four scopes as maps (so a name like "__proto__" or "toString" is just a name) and a
// request copy whose header rows and body always have their text fields.
import type { ScriptBody, ScriptPhase, ScriptRequest, ScriptResponse, ScriptSource } from '../script-protocol';
import { toText } from './text';

export interface RunInput {
  phase: ScriptPhase;
  scripts: ScriptSource[];
  requestName: string;
  request: ScriptRequest;
  local: Map<string, string>;
  iterationData: Map<string, string>;
  environment: Map<string, string>;
  globals: Map<string, string>;
  hasEnvironment: boolean;
  environmentName: string | null;
  iteration: number;
  iterationCount: number;
  response: ScriptResponse | undefined;
}

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function scope(value: unknown): Map<string, string> {
  return new Map(isObject(value) ? Object.entries(value).map(([k, v]) => [k, toText(v)]) : []);
}

function readRequest(value: unknown): ScriptRequest {
  const given = isObject(value) ? value : {};
  const body: ScriptBody = isObject(given['body'])
    ? { ...(given['body'] as Partial<ScriptBody>), mode: toText(given['body']['mode']), raw: toText(given['body']['raw']) }
    : { mode: 'none', raw: '' };
  if (body.mode === '') body.mode = 'none';
  return {
    method: given['method'] === undefined ? 'GET' : toText(given['method']),
    url: toText(given['url']),
    headers: list(given['headers'])
      .filter(isObject)
      .map((row) => ({
        key: toText(row['key']),
        value: toText(row['value']),
        description: toText(row['description']),
        enabled: row['enabled'] !== false,
      })),
    body,
  };
}

function readResponse(value: unknown): ScriptResponse | undefined {
  if (!isObject(value)) return undefined;
  return {
    code: Number(value['code']),
    status: toText(value['status']),
    headers: list(value['headers'])
      .filter(isObject)
      .map((h) => ({ key: toText(h['key']), value: toText(h['value']) })),
    body: typeof value['body'] === 'string' ? value['body'] : null,
    time: Number(value['time']),
    size: Number(value['size']),
  };
}

export function readContext(data: unknown): RunInput {
  const given = isObject(data) ? data : {};
  const environmentId = given['environmentId'];
  return {
    phase: given['phase'] === 'test' ? 'test' : 'pre',
    scripts: list(given['scripts'])
      .filter(isObject)
      .map((s) => ({ label: toText(s['label']), code: toText(s['code']) })),
    requestName: toText(given['requestName']),
    request: readRequest(given['request']),
    local: scope(given['local']),
    iterationData: scope(given['iterationData']),
    environment: scope(given['environment']),
    globals: scope(given['globals']),
    hasEnvironment: environmentId !== undefined && environmentId !== null && environmentId !== 0,
    environmentName: typeof given['environmentName'] === 'string' ? given['environmentName'] : null,
    iteration: typeof given['iteration'] === 'number' ? given['iteration'] : 0,
    iterationCount: typeof given['iterationCount'] === 'number' ? given['iterationCount'] : 1,
    response: given['phase'] === 'test' ? readResponse(given['response']) : undefined,
  };
}
