// `pm.response`: the received response as scripts read and check it. The body is parsed
// as JSON at most once: the first successful parse is kept and handed out again.
import type { ScriptResponse } from '../script-protocol';
import { headerList } from './header-list';
import { plainText, toText } from './text';

export function responseInterface(response: ScriptResponse) {
  const headers = headerList(response.headers.map((h) => ({ key: h.key, value: h.value, enabled: true })));
  let parsed: { value: unknown } | null = null;
  const json = (): unknown => {
    if (!parsed) parsed = { value: JSON.parse(response.body ?? '') };
    return parsed.value;
  };
  const success = () => {
    if (response.code < 200 || response.code >= 300) throw new Error(`expected a 2xx response but got ${response.code}`);
    return true;
  };

  return {
    code: response.code,
    status: response.status,
    responseTime: response.time,
    responseSize: response.size,
    headers,
    text: (): string => response.body ?? '',
    json,
    to: {
      have: {
        status(expected: unknown): void {
          const same = typeof expected === 'number' ? expected === response.code : expected === response.status;
          if (!same) throw new Error(`expected response to have status ${plainText(expected)} but got ${response.code}`);
        },
        header(...args: unknown[]): void {
          const name = toText(args[0]);
          if (!headers.has(name)) throw new Error(`expected response to have header ${name}`);
          const actual = headers.get(name);
          if (args.length > 1 && args[1] !== undefined && actual !== toText(args[1])) {
            throw new Error(`expected header ${name} to be ${toText(args[1])} but got ${actual}`);
          }
        },
        jsonBody(path?: unknown): void {
          let value = json();
          if (path === undefined) return;
          for (const key of toText(path).split('.')) {
            if (value === null || value === undefined) break;
            value = Object.prototype.hasOwnProperty.call(value, key) ? (value as Record<string, unknown>)[key] : undefined;
          }
          if (value === undefined) throw new Error(`expected JSON body to have ${toText(path)}`);
        },
      },
      be: {
        get ok() {
          return success();
        },
        get success() {
          return success();
        },
        get json() {
          json();
          return true;
        },
      },
    },
  };
}
