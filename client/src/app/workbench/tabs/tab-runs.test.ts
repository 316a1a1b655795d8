import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Observable, Subject } from 'rxjs';
import { newRequest } from '../../core/model/request';
import { ScriptRunner } from '../scripts/script-runner';
import type { ScriptContext, ScriptResult } from '../../../script-protocol';
import type { SendInput, SendOutcome, SendResponse, SendResult } from '../sending/records';
import { SenderService } from '../sending/sender.service';
import type { ItemDetail } from '../collections-tree/collection-types';
import type { CollectionItem } from '../../core/model/collection-list';
import { setUp as setUpStates } from '../../../testing/states-under-test';

/** Script phases that wait until the test answers them. */
class FakeScripts {
  readonly runs: { context: ScriptContext; done: (result: Partial<ScriptResult>) => void }[] = [];
  run(context: ScriptContext): Promise<ScriptResult> {
    return new Promise((deliver) =>
      this.runs.push({
        context,
        done: (fields) =>
          deliver({ request: context.request, local: context.local, writes: [], logs: [], tests: [], errors: [], skip: false, ...fields }),
      }),
    );
  }
}

/** A route whose sends wait until the test answers them; a dropped send is marked. */
class FakeSender {
  readonly label = signal('Auto · Cloud');
  readonly lastNote = signal('');
  readonly sends: { input: SendInput; reply: Subject<SendResult>; dropped: boolean; finished: boolean }[] = [];
  pick() {
    return {
      label: this.label(),
      send: (input: SendInput) =>
        new Observable<SendResult>((subscriber) => {
          const entry = { input, reply: new Subject<SendResult>(), dropped: false, finished: false };
          this.sends.push(entry);
          const inner = entry.reply.subscribe(subscriber);
          return () => {
            entry.dropped = !entry.finished;
            inner.unsubscribe();
          };
        }),
    };
  }
  answer(at: number, outcome: SendOutcome): void {
    this.sends[at].finished = true;
    this.sends[at].reply.next({ data: outcome });
    this.sends[at].reply.complete();
  }
}

const response = (fields: Partial<SendResponse> = {}): SendResponse => ({
  status: 200,
  status_text: 'OK',
  headers: [{ key: 'Content-Type', value: 'application/json' }],
  cookies: [],
  content_type: 'application/json',
  is_text: true,
  body: '{"ok":true}',
  body_base64: null,
  size: 11,
  body_size: 11,
  truncated: false,
  time_ms: 9,
  timings: { dns_ms: 0, connect_ms: 0, tls_ms: 0, ttfb_ms: 0 },
  remote_ip: '127.0.0.1',
  final_url: 'http://127.0.0.1:9/a',
  redirects: [],
  ...fields,
});

const outcome = (history_id: number, fields: Partial<SendOutcome> = {}): SendOutcome => ({
  response: response(),
  error: null,
  sent: { method: 'GET', url: 'http://127.0.0.1:9/a', headers: [], body: null },
  history_id,
  usage: { today: history_id, limit: 100 },
  ...fields,
});

const item: CollectionItem = {
  id: 4,
  collection_id: 1,
  parent_id: null,
  type: 'request',
  name: 'Bills',
  method: 'GET',
  sort_order: 0,
  version: 1,
};

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function setUp(scripts: { pre?: string; test?: string; collectionPre?: string } = {}) {
  const runner = new FakeScripts();
  const sender = new FakeSender();
  const { workbench, tabs, files, runs, environments, history, api, texts } = setUpStates([
    { provide: ScriptRunner, useValue: runner },
    { provide: SenderService, useValue: sender },
  ]);
  workbench.init(5, true);
  api.answer('collection_list', {
    collections: [{ id: 1, name: 'Shop', forked_from_id: null, scripts: { pre: scripts.collectionPre ?? '' } }],
    items: [item],
  });
  api.answer('environment_list', {
    environments: [{ id: 3, name: 'Staging', scope: 'environment', variable_count: 1 }],
    globals_id: 7,
    active_environment_id: 3,
  });
  api.answer('environment_resolved', {
    variables: [
      { key: 'base', value: 'http://127.0.0.1:9', secret: false, source: 'environment' },
      { key: 'region', value: 'eu', secret: false, source: 'global' },
    ],
  });
  api.answer('request_usage', { today: 0, limit: 100 });
  tabs.open(4);
  const request = { ...newRequest(), method: 'GET', url: '{{base}}/a', scripts: { pre: scripts.pre ?? '', test: scripts.test ?? '' } };
  api.answer('collection_item_data', {
    ...item,
    request,
    description: '',
    examples: [],
    updated_by_name: null,
    updated_at: '',
  } satisfies ItemDetail);
  const run = () => runs.runs().get(4);
  return { workbench, tabs, files, runs, environments, history, api, runner, sender, texts, run };
}

describe('the send sequence', () => {
  it('refuses an address of only spaces and leaves the run alone', () => {
    const { tabs, runs, sender, texts, run } = setUp();
    tabs.updateDraft(4, { request: { ...tabs.activeTab()!.draft!.request!, url: '   ' } });
    runs.send(4);
    expect([texts(), run(), sender.sends.length]).toEqual([['error: Enter a URL first.'], undefined, 0]);
  });

  it('sends once for two quick presses, keeps the previous outcome shown meanwhile, then shows the new one', async () => {
    const { runs, workbench, history, api, sender, run } = setUp();
    runs.setRun(4, { sending: false, outcome: outcome(1) });
    workbench.showSidebar('history');
    api.answer('history_list', { index: [] });
    runs.send(4);
    runs.send(4);
    await flush();
    expect(sender.sends.length).toBe(1);
    expect(sender.sends[0].input).toMatchObject({ workspaceId: 5, itemId: 4, variables: {}, environmentId: 3 });
    expect(run()).toEqual({ sending: true, outcome: outcome(1) });
    sender.answer(0, outcome(2));
    await flush();
    expect(run()).toEqual({ sending: false, outcome: outcome(2), scripts: null });
    expect(history.usage()).toEqual({ today: 2, limit: 100 });
    expect(api.actions()).toEqual(['history_list']);
  });

  it('runs the collection script before the request script, sends what they changed, and leaves the draft as it was', async () => {
    const { runs, tabs, runner, sender } = setUp({ pre: 'pm.request.method = "post"', collectionPre: 'pm.variables.set("n", "1")' });
    runs.send(4);
    await flush();
    const pre = runner.runs[0].context;
    expect(pre.scripts.map((s) => s.label)).toEqual(['Collection pre-request', 'Pre-request']);
    expect([pre.phase, pre.requestName, pre.environment, pre.globals, pre.environmentId, pre.environmentName]).toEqual([
      'pre',
      'Bills',
      { base: 'http://127.0.0.1:9' },
      { region: 'eu' },
      3,
      'Staging',
    ]);
    runner.runs[0].done({ request: { ...pre.request, method: 'post', url: '{{base}}/b' }, local: { n: '1' } });
    await flush();
    expect(sender.sends[0].input.request).toMatchObject({
      method: 'POST',
      url: '{{base}}/b',
      scripts: { pre: 'pm.request.method = "post"' },
    });
    expect(sender.sends[0].input.variables).toEqual({ n: '1' });
    expect(tabs.activeTab()!.draft!.request).toMatchObject({ method: 'GET', url: '{{base}}/a' });
  });

  it('saves the pre-request writes, and reads the values again, before the request goes out', async () => {
    const { runs, api, runner, sender, run } = setUp({ pre: 'pm.environment.set("token", "t")' });
    runs.send(4);
    await flush();
    runner.runs[0].done({
      writes: [
        { scope: 'environment', key: 'token', value: 't' },
        { scope: 'environment', key: 'gone', value: 'x' },
        { scope: 'environment', key: 'gone', value: null },
        { scope: 'globals', key: 'seen', value: null },
        { scope: 'globals', key: 'seen', value: '2' },
      ],
    });
    await flush();
    const environment = api.answer('environment_script_values', { added: ['token'], skipped: ['other'] });
    expect(environment).toEqual({ workspace_id: 5, environment_id: 3, set: { token: 't' }, unset: ['gone'] });
    await flush();
    expect(sender.sends.length).toBe(0);
    api.fail('environment_script_values', 500, { message: 'Globals are locked.' });
    await flush();
    expect(sender.sends.length).toBe(0);
    api.answer('environment_resolved', { variables: [{ key: 'token', value: 't', secret: false, source: 'environment' }] });
    await flush();
    expect(sender.sends.length).toBe(1);
    sender.answer(0, outcome(2, { response: null, error: { code: 'blocked_network', message: 'No.' } }));
    await flush();
    // No response: no post-response phase; the report keeps the pre-request lines.
    expect(runner.runs.length).toBe(1);
    expect(run()?.scripts?.logs).toEqual([
      {
        level: 'warn',
        text: 'Not saved: other. Only editors can add new variables; ask an editor to add them to the environment first.',
        script: 'Velmora',
      },
      { level: 'info', text: 'Added to the environment: token.', script: 'Velmora' },
      { level: 'error', text: 'Globals are locked.', script: 'Velmora' },
    ]);
    expect(run()?.outcome?.error?.code).toBe('blocked_network');
  });

  it('folds globals writes: a set after an unset goes in both lists', async () => {
    const { runs, api, runner } = setUp({ pre: 'x' });
    runs.send(4);
    await flush();
    runner.runs[0].done({
      writes: [
        { scope: 'globals', key: 'seen', value: null },
        { scope: 'globals', key: 'seen', value: '2' },
      ],
    });
    await flush();
    expect(api.answer('environment_script_values', { added: [], skipped: [] })).toEqual({
      workspace_id: 5,
      environment_id: null,
      set: { seen: '2' },
      unset: ['seen'],
    });
  });

  it('skips when a pre-request script asks: the previous outcome stays, with the report and a toast', async () => {
    const { runs, runner, sender, texts, run } = setUp({ pre: 'pm.execution.skipRequest()' });
    runs.setRun(4, { sending: false, outcome: outcome(1) });
    runs.send(4);
    await flush();
    runner.runs[0].done({ skip: true, logs: [{ level: 'log', text: 'skipping', script: 'Pre-request' }] });
    await flush();
    expect(sender.sends.length).toBe(0);
    expect(run()).toEqual({
      sending: false,
      outcome: outcome(1),
      scripts: { tests: [], logs: [{ level: 'log', text: 'skipping', script: 'Pre-request' }], errors: [] },
    });
    expect(texts()).toEqual(['ok: The pre-request script skipped this request.']);
  });

  it('cancelled while the pre-request scripts run, sends nothing; cancelled and sent again, only the second goes out', async () => {
    const { runs, runner, sender, texts, run } = setUp({ pre: 'x' });
    runs.setRun(4, { sending: false, outcome: outcome(1) });
    runs.send(4);
    await flush();
    runs.cancel(4);
    expect(run()).toEqual({ sending: false, outcome: outcome(1) });
    runs.send(4);
    await flush();
    runner.runs[0].done({});
    await flush();
    expect(sender.sends.length).toBe(0);
    runner.runs[1].done({});
    await flush();
    expect(sender.sends.length).toBe(1);
    expect(texts()).toEqual(['ok: Request cancelled.']);
  });

  it('cancelled while the request is out, shows the previous outcome and drops the late result', async () => {
    const { runs, sender, run } = setUp();
    runs.setRun(4, { sending: false, outcome: outcome(1) });
    runs.send(4);
    await flush();
    runs.cancel(4);
    expect(sender.sends[0].dropped).toBe(true);
    sender.sends[0].reply.next({ data: outcome(2) });
    await flush();
    expect(run()).toEqual({ sending: false, outcome: outcome(1) });
  });

  it('runs the post-response scripts on the response with the values as they are then, and keeps their tests', async () => {
    const { runs, environments, api, runner, sender, run } = setUp({ test: 'pm.test("ok", () => {})' });
    runs.send(4);
    await flush();
    void environments.refreshResolved();
    api.answer('environment_resolved', { variables: [{ key: 'base', value: 'http://new', secret: false, source: 'environment' }] });
    sender.answer(0, outcome(2, { response: response({ is_text: false, body: null, body_base64: 'AA==' }) }));
    await flush();
    const test = runner.runs[0].context;
    expect([test.phase, test.scripts.map((s) => s.label), test.environment]).toEqual(['test', ['Post-response'], { base: 'http://new' }]);
    expect(test.response).toEqual({
      code: 200,
      status: 'OK',
      headers: [{ key: 'Content-Type', value: 'application/json' }],
      body: null,
      time: 9,
      size: 11,
    });
    expect(run()?.sending).toBe(true);
    runner.runs[0].done({ tests: [{ name: 'ok', passed: true, error: null, script: 'Post-response' }] });
    await flush();
    expect(run()?.scripts?.tests).toEqual([{ name: 'ok', passed: true, error: null, script: 'Post-response' }]);
  });

  it('on a route failure puts the previous outcome back and tells why', async () => {
    const cases: [number, string][] = [
      [0, 'Cannot reach the server. Check your connection and try again.'],
      [429, 'Too many attempts. Please wait a minute and try again.'],
      [500, 'Something went wrong. Please try again.'],
    ];
    for (const [status, text] of cases) {
      TestBed.resetTestingModule();
      const { runs, sender, texts, run } = setUp();
      runs.setRun(4, { sending: false, outcome: outcome(1) });
      runs.send(4);
      await flush();
      sender.sends[0].reply.error({ status, error: null });
      await flush();
      expect([run(), texts()]).toEqual([{ sending: false, outcome: outcome(1) }, [`error: ${text}`]]);
    }
  });

  it('shows a response that history could not keep, and tells that apart from a send error', async () => {
    const { runs, sender, texts, run } = setUp();
    runs.send(4);
    await flush();
    const kept = outcome(0, { history_error: 'This send is too large to keep in history.' });
    sender.answer(0, kept);
    await flush();
    expect([run(), texts()]).toEqual([
      { sending: false, outcome: kept, scripts: null },
      ['error: This send is too large to keep in history.'],
    ]);
  });

  it("sends a scratch tab with no item id, and a tab's chosen files by part name", async () => {
    const { tabs, files, runs, sender } = setUp();
    const id = tabs.newScratch({ ...newRequest(), url: 'http://127.0.0.1:9/x' });
    const file = new File(['x'], 'a.txt');
    files.setFile(id, 'file_2', file);
    files.setFile(4, 'binary', new File(['y'], 'other.bin'));
    runs.send(id);
    await flush();
    expect(sender.sends[0].input.itemId).toBeNull();
    expect([...sender.sends[0].input.files]).toEqual([['file_2', file]]);
  });
});
