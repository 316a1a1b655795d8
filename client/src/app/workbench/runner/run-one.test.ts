import { defer } from 'rxjs';
import { newRequest } from '../../core/model/request';
import type { SendInput, SendOutcome, SendResponse } from '../sending/records';
import type { ScriptContext, ScriptResult } from '../../../script-protocol';
import type { RunPort } from '../sending/request-run';
import type { ItemDetail } from '../collections-tree/collection-types';
import { ItemDetails } from './item-details';
import { type RunScope, runOne } from './run-one';
import type { RunnerEntry } from './runner-types';

const entry: RunnerEntry = { id: 7, name: 'Login', method: 'POST', path: '', selected: true };

function detail(scripts = { pre: '', test: '' }, withRequest = true): ItemDetail {
  const request = { ...newRequest('POST'), url: 'http://127.0.0.1:1/login', scripts };
  return {
    id: 7,
    collection_id: 1,
    parent_id: null,
    type: 'request',
    name: 'Login',
    method: 'POST',
    sort_order: 0,
    version: 3,
    ...(withRequest ? { request } : {}),
    description: '',
    examples: [],
    updated_by_name: null,
    updated_at: '',
  };
}

const response = {
  status: 201,
  status_text: 'Created',
  headers: [],
  is_text: true,
  body: '{}',
  time_ms: 42,
  size: 2,
} as unknown as SendResponse;
const outcome = (fields: Partial<SendOutcome> = {}): SendOutcome => ({
  response,
  error: null,
  sent: { method: 'POST', url: '', headers: [], body: null },
  history_id: 0,
  usage: { today: 4, limit: null },
  ...fields,
});

/** A workbench port that records what the run asked of it; scripts answer by phase. */
function host(
  item: () => Promise<ItemDetail>,
  answers: { pre?: Partial<ScriptResult>; test?: Partial<ScriptResult> } = {},
  send?: () => Promise<SendOutcome>,
) {
  const log: string[] = [];
  const sent: SendInput[] = [];
  const contexts: ScriptContext[] = [];
  const h: RunPort = {
    workspaceId: () => 3,
    environmentId: () => 11,
    scriptsFor: (d) => ({
      pre: d.request?.scripts.pre ? [{ label: 'Pre-request', code: d.request.scripts.pre }] : [],
      test: d.request?.scripts.test ? [{ label: 'Post-response', code: d.request.scripts.test }] : [],
    }),
    scriptVars: () => ({ environment: { env: 'e' }, globals: {}, environmentId: 11, environmentName: 'Dev' }),
    runScripts: async (context) => {
      contexts.push(context);
      log.push(`scripts ${context.phase}`);
      const base: ScriptResult = {
        request: context.request,
        local: context.local,
        writes: [],
        logs: [],
        tests: [],
        errors: [],
        skip: false,
      };
      return { ...base, ...answers[context.phase] };
    },
    applyScriptWrites: async (writes, logs) => {
      log.push(`writes ${writes.length}`);
      if (writes.length > 0) logs.push({ level: 'info', text: 'Added to the environment: token.', script: 'Velmora' });
    },
    send: (input) =>
      defer(async () => {
        sent.push(input);
        log.push('send');
        return { data: await (send ?? (async () => outcome()))() };
      }),
    takeUsage: (usage) => log.push(`usage ${usage.today}`),
  };
  const details = new ItemDetails((id) => (log.push(`item ${id}`), item()));
  return { h, log, sent, contexts, details };
}

const scope = ({ h, details }: { h: RunPort; details: ItemDetails }, fields: Partial<RunScope> = {}): RunScope => ({
  port: h,
  details,
  dataRows: [],
  iterationCount: 2,
  ...fields,
});

describe('one request of a run', () => {
  it('runs both phases around the send, saving writes after each, and fills the row', async () => {
    const made = host(async () => detail({ pre: 'p', test: 't' }), {
      pre: {
        local: { token: 'L', user: 'local' },
        writes: [{ scope: 'environment', key: 'token', value: 'x' }],
        logs: [{ level: 'log', text: 'pre log', script: 'Pre-request' }],
        tests: [{ name: 'pre tests are not kept', passed: true, error: null, script: 'Pre-request' }],
        request: { method: 'put', url: 'http://127.0.0.1:1/changed', headers: [], body: { mode: 'none', raw: '' } },
        nextRequest: 'Other',
      },
      test: {
        tests: [{ name: 'created', passed: true, error: null, script: 'Post-response' }],
        errors: [{ script: 'Post-response', message: 'late' }],
        nextRequest: null,
      },
    });
    const { log, sent, contexts } = made;
    const done = await runOne(scope(made, { dataRows: [{}, { user: 'data', only: 'd' }] }), entry, 1, { before: 'b' });
    expect(log).toEqual(['item 7', 'scripts pre', 'writes 1', 'send', 'usage 4', 'scripts test', 'writes 0']);
    expect(contexts[0]).toMatchObject({
      requestName: 'Login',
      iteration: 1,
      iterationCount: 2,
      iterationData: { user: 'data', only: 'd' },
      local: { before: 'b' },
    });
    expect(contexts[1]).toMatchObject({ phase: 'test', local: { token: 'L' }, response: { code: 201, status: 'Created', time: 42 } });
    expect(sent[0]).toMatchObject({ workspaceId: 3, itemId: 7, environmentId: 11, variables: { user: 'local', only: 'd', token: 'L' } });
    expect(sent[0].files.size).toBe(0);
    expect(sent[0].request.method).toBe('PUT');
    expect(sent[0].request.url).toBe('http://127.0.0.1:1/changed');
    expect(done.next).toBeNull();
    expect(done.local).toEqual({ token: 'L', user: 'local' });
    expect(done.row).toMatchObject({
      iteration: 1,
      status: 201,
      statusText: 'Created',
      time: 42,
      tests: [{ name: 'created' }],
      errors: [{ message: 'late' }],
      error: null,
      skipped: false,
    });
    expect(done.row.logs.map((l) => l.text)).toEqual(['pre log', 'Added to the environment: token.']);
  });

  it('loads the saved details once per run', async () => {
    const made = host(async () => detail());
    const { log } = made;
    const s = scope(made);
    await runOne(s, entry, 0, {});
    await runOne(s, entry, 1, {});
    expect(log.filter((l) => l.startsWith('item'))).toEqual(['item 7']);
  });

  it('a skip marks the row and sends nothing, keeping the next request', async () => {
    const made = host(async () => detail({ pre: 'p', test: 't' }), { pre: { skip: true, nextRequest: 'B' } });
    const { log } = made;
    const done = await runOne(scope(made), entry, 0, {});
    expect(done.row.skipped).toBe(true);
    expect(done.next).toBe('B');
    expect(log).not.toContain('send');
  });

  it.each([
    [
      'details that do not load',
      () => Promise.reject({ status: 404, error: { message: 'That request no longer exists.' } }),
      undefined,
      'That request no longer exists.',
    ],
    ['an item without a request', async () => detail(undefined, false), undefined, 'This request has no details.'],
    [
      'an outcome without a response',
      async () => detail(),
      async () => outcome({ response: null, error: { code: 'local_send_failed', message: 'Could not connect: refused' } }),
      'Could not connect: refused',
    ],
    ['an outcome without a response or error', async () => detail(), async () => outcome({ response: null }), 'No response.'],
    [
      'a failed send',
      async () => detail(),
      () => Promise.reject({ status: 0, error: null }),
      'Cannot reach the server. Check your connection and try again.',
    ],
  ])("%s is the row's error", async (_, item, send, error) => {
    const made = host(item as () => Promise<ItemDetail>, {}, send as (() => Promise<SendOutcome>) | undefined);
    const done = await runOne(scope(made), entry, 0, { kept: '1' });
    expect(done.row).toMatchObject({ error, status: null, time: null, skipped: false });
    expect(done.local).toEqual({ kept: '1' });
  });
});
