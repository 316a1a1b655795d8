// Turns whatever the sandbox worker posted into a ScriptResult the rest of the client can
// trust. Scripts share the worker with the code that builds the reply, so a reply may be
// forged: every field is checked against the context it answers. A script can change only
// what the pm interface lets it change (method, URL, header rows, body text and mode); the
// other request fields always come from the context. Entries of the wrong shape are
// dropped, labels must name a script of this phase, and the log limits apply.
import {
  MAX_LOG_TEXT,
  MAX_SCRIPT_LOGS,
  type ScriptBody,
  type ScriptContext,
  type ScriptError,
  type ScriptHeaderRow,
  type ScriptLog,
  type ScriptLogLevel,
  type ScriptRequest,
  type ScriptResult,
  type ScriptWrite,
  type TestResult,
} from '../../../script-protocol';

/** The error for a reply that is not a result at all. */
export const UNREADABLE_REPLY = 'The script sandbox sent an answer that could not be read.';

type Loose = Record<string, unknown>;

const LEVELS: readonly ScriptLogLevel[] = ['log', 'info', 'warn', 'error'];

const isRecord = (value: unknown): value is Loose => value !== null && typeof value === 'object' && !Array.isArray(value);
const entries = (value: unknown): Loose[] => (Array.isArray(value) ? value.filter(isRecord) : []);
const text = (value: unknown): value is string => typeof value === 'string';

/** The result a phase delivers when nothing the scripts did can be used. */
export function fallbackResult(context: ScriptContext, errors: ScriptError[] = []): ScriptResult {
  return { request: context.request, local: context.local, writes: [], logs: [], tests: [], errors, skip: false };
}

function readHeaders(value: unknown, fallback: ScriptHeaderRow[]): ScriptHeaderRow[] {
  if (!Array.isArray(value)) return fallback;
  return entries(value)
    .filter((row) => text(row['key']) && text(row['value']))
    .map((row) => ({
      key: row['key'] as string,
      value: row['value'] as string,
      description: text(row['description']) ? row['description'] : '',
      enabled: row['enabled'] !== false,
    }));
}

function readRequest(value: unknown, sent: ScriptRequest): ScriptRequest {
  if (!isRecord(value)) return sent;
  const body = isRecord(value['body']) ? value['body'] : {};
  // The sandbox gives a request without a body this one.
  const sentBody: ScriptBody = isRecord(sent.body) ? sent.body : { mode: 'none', raw: '' };
  // Scripts can only turn a body without content into a raw one.
  const mode = body['mode'] === sentBody.mode || body['mode'] === 'raw' ? (body['mode'] as string) : sentBody.mode;
  return {
    method: text(value['method']) ? value['method'] : sent.method,
    url: text(value['url']) ? value['url'] : sent.url,
    headers: readHeaders(value['headers'], Array.isArray(sent.headers) ? sent.headers : []),
    body: { ...sentBody, mode, raw: text(body['raw']) ? body['raw'] : sentBody.raw },
  };
}

function readLocal(value: unknown, sent: Record<string, string>): Record<string, string> {
  if (!isRecord(value)) return sent;
  return Object.fromEntries(Object.entries(value).filter(([, v]) => text(v))) as Record<string, string>;
}

function readWrites(value: unknown, context: ScriptContext): ScriptWrite[] {
  // With no environment selected the sandbox records no environment writes.
  const scopes = context.environmentId ? ['environment', 'globals'] : ['globals'];
  return entries(value)
    .filter((w) => scopes.includes(w['scope'] as string) && text(w['key']) && (text(w['value']) || w['value'] === null))
    .map((w) => ({ scope: w['scope'] as ScriptWrite['scope'], key: w['key'] as string, value: w['value'] as string | null }));
}

/** Normalises one worker reply to `context`, whose `scripts` are the scripts that ran. */
export function readScriptReply(data: unknown, context: ScriptContext): ScriptResult {
  const labels = context.scripts.map((s) => s.label);
  if (!isRecord(data)) return fallbackResult(context, [{ script: labels[0] ?? '', message: UNREADABLE_REPLY }]);
  const label = (value: unknown) => (text(value) && labels.includes(value) ? value : labels[0]);

  const logs: ScriptLog[] = entries(data['logs'])
    .filter((l) => text(l['text']))
    .slice(0, MAX_SCRIPT_LOGS)
    .map((l) => ({
      level: LEVELS.includes(l['level'] as ScriptLogLevel) ? (l['level'] as ScriptLogLevel) : 'log',
      text: (l['text'] as string).slice(0, MAX_LOG_TEXT),
      script: label(l['script']),
    }));
  const tests: TestResult[] = entries(data['tests'])
    .filter((t) => text(t['name']))
    .map((t) => {
      const passed = t['passed'] === true;
      return {
        name: t['name'] as string,
        passed,
        error: !passed && text(t['error']) ? t['error'] : null,
        script: label(t['script']),
      };
    });
  const errors: ScriptError[] = entries(data['errors'])
    .filter((e) => text(e['message']))
    .map((e) => ({ script: label(e['script']), message: e['message'] as string }));

  const result: ScriptResult = {
    request: readRequest(data['request'], context.request),
    local: readLocal(data['local'], context.local),
    writes: readWrites(data['writes'], context),
    logs,
    tests,
    errors,
    skip: data['skip'] === true,
  };
  const next = data['nextRequest'];
  if (Object.prototype.hasOwnProperty.call(data, 'nextRequest') && (text(next) || next === null)) {
    result.nextRequest = next;
  }
  return result;
}
