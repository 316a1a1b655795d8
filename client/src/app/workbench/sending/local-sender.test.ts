import { TestBed } from '@angular/core/testing';
import { Observable, of, throwError } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure, ApiReply } from '../../core/api/api-types';
import { newRequest } from '../../core/model/request';
import { AGENT_URL } from './local-address';
import { LocalSendRefused } from './local-route';
import { LocalSenderService } from './local-sender';
import type { NativeRequest, NativeResponse } from './native-records';
import type { PreparedRequest, SendInput } from './records';

interface Posted {
  action: string;
  body: Record<string, unknown>;
}

const prepared = (fields: Partial<PreparedRequest> = {}): PreparedRequest => ({
  method: 'POST',
  url: 'http://127.0.0.1:9/bills',
  headers: [{ key: 'Authorization', value: 'Bearer t' }],
  body: { mode: 'raw', content: '{"a":1}' },
  masked: false,
  curl_auth: '',
  unresolved: [],
  auth_error: null,
  ...fields,
});

const native = (fields: Partial<NativeResponse> = {}): NativeResponse => ({
  status: 201,
  status_text: 'Created',
  headers: [{ key: 'Content-Type', value: 'application/json' }],
  content_type: 'application/json',
  is_text: true,
  body: '{"id":4}',
  body_base64: null,
  size: 8,
  truncated: false,
  time_ms: 12,
  final_url: 'http://127.0.0.1:9/bills',
  remote_ip: '127.0.0.1',
  ...fields,
});

function setUp(prepare: () => Observable<ApiReply<unknown>>, history?: () => Observable<ApiReply<unknown>>) {
  const posted: Posted[] = [];
  const forms: { action: string; form: FormData }[] = [];
  const api = {
    postForm: (action: string, form: FormData) => {
      forms.push({ action, form });
      posted.push({ action, body: JSON.parse(String(form.get('payload'))) });
      return prepare();
    },
    post: (action: string, body: Record<string, unknown> = {}) => {
      posted.push({ action, body });
      if (action === 'request_prepare') return prepare();
      if (action === 'request_usage') return of({ data: { today: 4, limit: 10 } });
      if (history) return history();
      return of({
        data: {
          sent: { method: 'POST', url: 'http://127.0.0.1:9/bills', headers: [], body: '{"a":1}' },
          history_id: 8,
          usage: { today: 5, limit: 10 },
        },
      });
    },
  };
  TestBed.configureTestingModule({ providers: [{ provide: ApiService, useValue: api }] });
  return { sender: TestBed.inject(LocalSenderService), posted, forms, actions: () => posted.map((p) => p.action) };
}

const input = (fields: Partial<SendInput> = {}): SendInput => ({
  workspaceId: 5,
  itemId: 7,
  request: newRequest(),
  files: new Map(),
  variables: {},
  environmentId: 3,
  ...fields,
});

interface Global {
  __VELMORA__?: unknown;
}

describe('LocalSenderService', () => {
  afterEach(() => {
    delete (globalThis as Global).__VELMORA__;
    vi.unstubAllGlobals();
  });

  it('refuses in order: a public address (agent only), masked secrets, then Digest or NTLM; refused or not, nothing goes out', async () => {
    const cases: [string, Partial<PreparedRequest>, boolean, string][] = [
      ['public through the agent', { url: 'https://example.com/', masked: true, curl_auth: 'digest' }, true, 'public address'],
      [
        'masked before curl auth',
        { url: 'https://example.com/', masked: true, curl_auth: 'ntlm' },
        false,
        'secret values are hidden from viewers',
      ],
      ['curl auth', { curl_auth: 'digest' }, true, 'Digest and NTLM are sent from the cloud'],
      ['masked wins over unresolved', { masked: true, unresolved: ['a'] }, true, 'secret values are hidden from viewers'],
    ];
    for (const [name, fields, privateOnly, reason] of cases) {
      TestBed.resetTestingModule();
      const { sender, actions } = setUp(() => of({ data: prepared(fields) }));
      const refused = await sender.send(input(), 'agent', privateOnly).catch((e: unknown) => e);
      expect(refused, name).toBeInstanceOf(LocalSendRefused);
      expect((refused as LocalSendRefused).reason, name).toBe(reason);
      expect((refused as LocalSendRefused).message, name).toBe(reason);
      expect(actions(), name).toEqual(['request_prepare']);
    }
  });

  it('judges the resolved address: a variable holding a loopback address goes through the agent', async () => {
    const fetched: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      fetched.push(url);
      return new Response(JSON.stringify({ response: native() }));
    });
    const { sender } = setUp(() => of({ data: prepared({ url: 'http://127.0.0.1:9/x' }) }));
    await sender.send(input({ request: { ...newRequest(), url: '{{base}}/x' } }), 'agent', true);
    expect(fetched).toEqual([`${AGENT_URL}/send`]);
  });

  it('stops before sending on unresolved names, then on an authorisation error; nothing goes to history', async () => {
    const cases: [Partial<PreparedRequest>, string, string][] = [
      [
        { unresolved: ['a', 'b'], auth_error: 'The JWT payload is not valid JSON.' },
        'unresolved_variables',
        'These variables have no value yet: {{a}}, {{b}}. Add them to an environment and select it.',
      ],
      [
        { unresolved: ['a'] },
        'unresolved_variables',
        'These variables have no value yet: {{a}}. Add them to an environment and select it.',
      ],
      [{ auth_error: 'The JWT payload is not valid JSON.' }, 'auth_error', 'The JWT payload is not valid JSON.'],
    ];
    for (const [fields, code, message] of cases) {
      TestBed.resetTestingModule();
      const { sender, actions } = setUp(() => of({ data: prepared(fields) }));
      const { data } = await sender.send(input(), 'desktop');
      expect(data).toEqual({
        response: null,
        error: { code, message },
        sent: { method: 'POST', url: 'http://127.0.0.1:9/bills', headers: [], body: null },
        history_id: 0,
        usage: { today: 4, limit: 10 },
      });
      expect(actions()).toEqual(['request_prepare', 'request_usage']);
    }
  });

  it('sends through send_http, stores the exchange with the prepare values, and returns the outcome', async () => {
    const invoked: [string, { req: NativeRequest }][] = [];
    (globalThis as Global).__VELMORA__ = {
      core: {
        invoke: async (cmd: string, args: { req: NativeRequest }) => {
          invoked.push([cmd, args]);
          return native({ is_text: false, body: null, body_base64: 'AAE=', content_type: 'image/png' });
        },
      },
    };
    const { sender, posted } = setUp(() => of({ data: prepared({ send_values: { now_ms: 1 } }) }));
    const { data } = await sender.send(input({ variables: { n: '1' } }), 'desktop');
    expect(invoked).toEqual([
      [
        'send_http',
        {
          req: {
            method: 'POST',
            url: 'http://127.0.0.1:9/bills',
            headers: [{ key: 'Authorization', value: 'Bearer t' }],
            body: { mode: 'text', content: '{"a":1}' },
            timeout_ms: 30000,
          },
        },
      ],
    ]);
    const history = posted.find((p) => p.action === 'request_history_store')!.body;
    expect(history).toMatchObject({
      workspace_id: 5,
      item_id: 7,
      variables: { n: '1' },
      environment_id: 3,
      via: 'desktop',
      error: null,
      send_values: { now_ms: 1 },
    });
    // Base64 bodies are not stored; the outcome keeps them.
    expect(history['response']).toMatchObject({ status: 201, body: null, is_text: false, content_type: 'image/png' });
    expect(data.response).toMatchObject({
      body_base64: 'AAE=',
      body_size: 8,
      cookies: [],
      redirects: [],
      timings: { dns_ms: 0, connect_ms: 0, tls_ms: 0, ttfb_ms: 0 },
    });
    expect([data.error, data.history_id, data.usage]).toEqual([null, 8, { today: 5, limit: 10 }]);
  });

  it('turns every failure of the native side or the agent into a stored outcome with its text', async () => {
    const cases: [string, () => Promise<unknown>, string][] = [
      ['native text', () => Promise.reject('Unknown HTTP method.'), 'Unknown HTTP method.'],
      ['agent error', async () => new Response('{"error":"Not found."}', { status: 404 }), 'Not found.'],
      ['agent says nothing', async () => new Response('{}'), 'The agent did not answer.'],
      ['agent not JSON', async () => new Response('<html>'), "The agent's answer could not be read."],
      ['unreachable', () => Promise.reject(new TypeError('Failed to fetch')), 'The agent did not answer.'],
      ['nothing useful thrown', () => Promise.reject({}), 'The request could not be sent.'],
    ];
    for (const [name, answer, text] of cases) {
      TestBed.resetTestingModule();
      const desktop = name === 'native text';
      if (desktop) (globalThis as Global).__VELMORA__ = { core: { invoke: answer } };
      else vi.stubGlobal('fetch', answer);
      const { sender, posted } = setUp(() => of({ data: prepared() }));
      const { data } = await sender.send(input(), desktop ? 'desktop' : 'agent');
      expect(data.response, name).toBeNull();
      expect(data.error?.code, name).toBe('local_send_failed');
      expect(data.error?.message, name).toBe(text);
      expect(posted.find((p) => p.action === 'request_history_store')?.body['error'], name).toEqual({ message: data.error?.message });
      delete (globalThis as Global).__VELMORA__;
    }
  });

  it('prepares a form-data or file body with its files, as the cloud gets them, and sends the bytes the backend signed', async () => {
    const invoked: NativeRequest[] = [];
    (globalThis as Global).__VELMORA__ = {
      core: {
        invoke: async (_cmd: string, args: { req: NativeRequest }) => {
          invoked.push(args.req);
          return native();
        },
      },
    };
    const file = new File(['%PDF'], 'bill.pdf', { type: 'application/pdf' });
    const made = '--b\r\nContent-Disposition: form-data; name="doc"; filename="bill.pdf"\r\n\r\n%PDF\r\n--b--\r\n';
    const signed = prepared({
      headers: [
        { key: 'Content-Type', value: 'multipart/form-data; boundary=b' },
        { key: 'Authorization', value: 'AWS4-HMAC-SHA256 Credential=...' },
      ],
      body: { mode: 'form-data', parts: [{ key: 'doc', value: 'bill.pdf', type: 'file', index: 0 }], content_base64: btoa(made) },
    });
    const cases: [string, Map<string, File>, string][] = [
      ['form-data with a file', new Map([['file_0', file]]), 'form-data'],
      ['form-data of text rows only', new Map(), 'form-data'],
      ['binary', new Map([['binary', file]]), 'binary'],
    ];
    for (const [name, files, mode] of cases) {
      TestBed.resetTestingModule();
      const { sender, forms, posted } = setUp(() => of({ data: signed }));
      const request = newRequest('POST');
      request.body.mode = mode as 'form-data' | 'binary';
      await sender.send(input({ request, files }), 'desktop');
      expect(
        forms.map((f) => f.action),
        name,
      ).toEqual(['request_prepare']);
      const form = forms[0].form;
      expect([...form.keys()], name).toEqual(['payload', ...files.keys()]);
      for (const [part, chosen] of files) expect((form.get(part) as File).name, name).toBe(chosen.name);
      expect(posted[0].body, name).toMatchObject({ workspace_id: 5, item_id: 7, environment_id: 3 });
    }
    expect(invoked.at(-1)!.body).toEqual({ mode: 'binary', data_base64: btoa(made) });
    expect(invoked.at(-1)!.headers[0]).toEqual({ key: 'Content-Type', value: 'multipart/form-data; boundary=b' });
  });

  it('prepares other bodies as JSON', async () => {
    const { sender, forms, actions } = setUp(() => of({ data: prepared({ unresolved: ['a'] }) }));
    await sender.send(input(), 'desktop');
    expect([forms.length, actions()]).toEqual([0, ['request_prepare', 'request_usage']]);
  });

  it('shows the response when history cannot keep the send, and says why in a sentence of its own', async () => {
    const cases: [string, ApiFailure, string][] = [
      [
        'refused for its size',
        { status: 413, error: { message: 'The request body is too large.' } },
        'This send is too large to keep in history.',
      ],
      [
        'the backend gone',
        { status: 0, error: null },
        'This send could not be kept in history. Cannot reach the server. Check your connection and try again.',
      ],
    ];
    for (const [name, failure, text] of cases) {
      TestBed.resetTestingModule();
      vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ response: native() })));
      const { sender, actions } = setUp(
        () => of({ data: prepared() }),
        () => throwError(() => failure),
      );
      const { data } = await sender.send(input(), 'agent');
      expect(actions(), name).toEqual(['request_prepare', 'request_history_store', 'request_usage']);
      expect(data.response, name).toMatchObject({ status: 201, body: '{"id":4}' });
      expect([data.error, data.history_id, data.usage, data.history_error], name).toEqual([null, 0, { today: 4, limit: 10 }, text]);
      expect(data.sent, name).toEqual({ method: 'POST', url: 'http://127.0.0.1:9/bills', headers: [], body: null });
    }
  });

  it('rejects when the prepare fails, and does not send', async () => {
    const { sender, actions } = setUp(() => throwError(() => ({ status: 0, error: null })));
    await expect(sender.send(input(), 'agent', true)).rejects.toEqual({ status: 0, error: null });
    expect(actions()).toEqual(['request_prepare']);
  });
});
