import { TestBed } from '@angular/core/testing';
import { firstValueFrom, of } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { newRequest } from '../../core/model/request';
import { AGENT_URL } from './local-address';
import { LocalSendRefused } from './local-route';
import { LocalSenderService } from './local-sender';
import type { SendInput, SendOutcome } from './records';
import { sendForm } from './send-encoding';
import { SenderService } from './sender.service';

const outcome = (history_id: number): SendOutcome => ({
  response: null,
  error: null,
  sent: { method: 'GET', url: 'x', headers: [], body: null },
  history_id,
  usage: { today: 1, limit: null },
});

const input = (fields: Partial<SendInput> = {}): SendInput => ({
  workspaceId: 5,
  itemId: null,
  request: newRequest(),
  files: new Map(),
  variables: {},
  environmentId: null,
  ...fields,
});

/** A fetch whose answers the test gives, one per call, in any order. */
function fakeFetch() {
  const calls: { url: string; answer: (status: number | null) => void }[] = [];
  vi.stubGlobal(
    'fetch',
    (url: string) =>
      new Promise<Response>((ok, fail) =>
        calls.push({
          url,
          answer: (status) => (status === null ? fail(new TypeError('Failed to fetch')) : ok(new Response(null, { status }))),
        }),
      ),
  );
  return calls;
}

const settle = () => new Promise((done) => setTimeout(done, 0));

function setUp(local: (input: SendInput, via: string, privateOnly: boolean) => Promise<{ data: SendOutcome }>) {
  const posted: string[] = [];
  const localCalls: [string, boolean][] = [];
  TestBed.configureTestingModule({
    providers: [
      {
        provide: ApiService,
        useValue: {
          post: (action: string) => (posted.push(action), of({ data: outcome(2) })),
          postForm: (action: string) => (posted.push(`${action} (form)`), of({ data: outcome(3) })),
        },
      },
      {
        provide: LocalSenderService,
        useValue: {
          send: (i: SendInput, via: string, privateOnly: boolean) => (localCalls.push([via, privateOnly]), local(i, via, privateOnly)),
        },
      },
    ],
  });
  return { sender: TestBed.inject(SenderService), posted, localCalls };
}

interface Global {
  __VELMORA__?: unknown;
}

describe('SenderService', () => {
  afterEach(() => {
    delete (globalThis as Global).__VELMORA__;
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('inside the desktop program sends everything natively and never probes', async () => {
    const calls = fakeFetch();
    (globalThis as Global).__VELMORA__ = { core: { invoke: async () => null } };
    const { sender, localCalls } = setUp(async () => ({ data: outcome(9) }));
    expect(sender.label()).toBe('Auto · This computer');
    const { data } = await firstValueFrom(sender.pick().send(input({ request: { ...newRequest(), url: 'https://example.com/' } })));
    expect(data.history_id).toBe(9);
    expect(localCalls).toEqual([['desktop', false]]);
    expect(calls).toEqual([]);
  });

  it('in a browser probes at once; without the agent every send goes to the cloud and the note stays empty', async () => {
    const calls = fakeFetch();
    const { sender, posted, localCalls } = setUp(async () => ({ data: outcome(9) }));
    expect(calls.map((c) => c.url)).toEqual([`${AGENT_URL}/health`]);
    calls[0].answer(null);
    await settle();
    expect(sender.label()).toBe('Auto · Cloud');
    const { data } = await firstValueFrom(sender.send(input()));
    expect([data.history_id, posted, localCalls, sender.lastNote()]).toEqual([2, ['request_send'], [], '']);
  });

  it('with the agent: private sends go local and empty the note, refusals go to the cloud with their note', async () => {
    const calls = fakeFetch();
    const reasons = ['public address', 'secret values are hidden from viewers', 'Digest and NTLM are sent from the cloud', null];
    let next = 0;
    const { sender, posted } = setUp(async () => {
      const reason = reasons[next++];
      if (reason) throw new LocalSendRefused(reason);
      return { data: outcome(9) };
    });
    calls[0].answer(200);
    await settle();
    expect(sender.label()).toBe('Auto · Cloud + local agent');
    const notes: string[] = [];
    while (next < reasons.length) {
      await firstValueFrom(sender.send(input()));
      notes.push(sender.lastNote());
    }
    expect(notes).toEqual([
      '',
      'Sent from the cloud: secret values are hidden from viewers.',
      'Sent from the cloud: Digest and NTLM are sent from the cloud.',
      '',
    ]);
    expect(posted).toEqual(['request_send', 'request_send', 'request_send']);
  });

  it('passes any other local failure on without trying the cloud', async () => {
    const calls = fakeFetch();
    const { sender, posted } = setUp(() => Promise.reject({ status: 500, error: { message: 'Prepare broke.' } }));
    calls[0].answer(204);
    await settle();
    await expect(firstValueFrom(sender.send(input()))).rejects.toEqual({ status: 500, error: { message: 'Prepare broke.' } });
    expect(posted).toEqual([]);
  });

  it('probes again on a send only once the last probe is older than 30 seconds, and starts nothing before subscribing', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    const calls = fakeFetch();
    const { sender } = setUp(async () => ({ data: outcome(9) }));
    calls[0].answer(null);
    await settle();
    vi.setSystemTime(1_029_000);
    const later = sender.send(input());
    await firstValueFrom(later);
    expect(calls.length).toBe(1);
    vi.setSystemTime(1_031_000);
    const lazy = sender.send(input());
    expect(calls.length).toBe(1);
    await firstValueFrom(lazy);
    expect(calls.length).toBe(2);
  });

  it('takes only the latest probe answer when probes overlap', async () => {
    const calls = fakeFetch();
    const { sender } = setUp(async () => ({ data: outcome(9) }));
    void sender.probe();
    calls[1].answer(null); // the newer probe: no agent
    await settle();
    calls[0].answer(200); // the older one answers late
    await settle();
    expect(sender.agent()).toBe(false);
  });

  it('sends files to the cloud as multipart: the payload first, then each file under its part name with its own name', async () => {
    fakeFetch();
    const doc = new File(['pdf'], 'invoice.pdf', { type: 'application/pdf' });
    const bin = new File(['x'], 'raw.bin');
    const { sender, posted } = setUp(async () => ({ data: outcome(9) }));
    const withFiles = input({
      itemId: 7,
      files: new Map([
        ['file_2', doc],
        ['binary', bin],
      ]),
    });
    await firstValueFrom(sender.send(withFiles));
    expect(posted).toEqual(['request_send (form)']);
    const form = sendForm(withFiles);
    expect([...form.keys()]).toEqual(['payload', 'file_2', 'binary']);
    expect(JSON.parse(form.get('payload') as string)).toMatchObject({ workspace_id: 5, item_id: 7, variables: {}, environment_id: null });
    expect([(form.get('file_2') as File).name, (form.get('binary') as File).name]).toEqual(['invoice.pdf', 'raw.bin']);
  });
});
