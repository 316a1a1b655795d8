import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import type { Options } from 'pusher-js';
import { AuthService } from '../session/auth.service';
import { APP_SETTINGS } from '../settings';
import { BroadcastSocketId } from './broadcast-socket-id';
import { PUSHER_FACTORY } from './pusher-factory';
import type { ChangeEvent } from './realtime-types';
import { RealtimeService } from './realtime.service';

type Handler = (payload?: unknown) => void;

class FakeChannel {
  readonly handlers = new Map<string, Handler[]>();
  constructor(readonly name: string) {}
  bind(event: string, handler: Handler): void {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
  }
  emit(event: string, payload?: unknown): void {
    for (const h of this.handlers.get(event) ?? []) h(payload);
  }
}

class FakePusher {
  readonly channels = new Map<string, FakeChannel>();
  readonly log: string[] = [];
  private stateHandler: Handler = () => undefined;
  readonly connection = {
    socket_id: undefined as string | undefined,
    bind: (_event: string, handler: Handler) => (this.stateHandler = handler),
  };
  constructor(
    readonly key: string,
    readonly options: Options,
  ) {}
  subscribe(name: string): FakeChannel {
    this.log.push(`subscribe ${name}`);
    const channel = new FakeChannel(name);
    this.channels.set(name, channel);
    return channel;
  }
  channel(name: string): FakeChannel | undefined {
    return this.channels.get(name);
  }
  unsubscribe(name: string): void {
    this.log.push(`unsubscribe ${name}`);
    this.channels.delete(name);
  }
  disconnect(): void {
    this.log.push('disconnect');
  }
  state(current: string, socketId?: string): void {
    this.connection.socket_id = socketId;
    this.stateHandler({ current });
  }
}

const ADA = { id: 1, name: 'Ada', email: 'ada@example.com', is_super_admin: false };
const members = (...list: { id: number; name: string; role: string }[]) => ({
  each: (cb: (m: unknown) => void) => list.forEach((m) => cb({ id: String(m.id), info: m })),
});

describe('RealtimeService', () => {
  let opened: FakePusher[];
  let realtime: RealtimeService;
  let auth: AuthService;

  function setUp(key = '5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c'): void {
    opened = [];
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        provideRouter([]),
        {
          provide: APP_SETTINGS,
          useValue: { apiUrl: 'http://api.test/api', reverb: { key, host: '127.0.0.1', port: 8080, scheme: 'http' } },
        },
        {
          provide: PUSHER_FACTORY,
          useValue: (k: string, o: Options) => {
            const p = new FakePusher(k, o);
            opened.push(p);
            return p;
          },
        },
      ],
    });
    auth = TestBed.inject(AuthService);
    realtime = TestBed.inject(RealtimeService);
    TestBed.tick();
  }

  beforeEach(() => localStorage.clear());

  it('opens nothing until join, and only with a token', () => {
    setUp();
    realtime.join(5);
    expect(opened).toHaveLength(0);
    expect(realtime.state()).toBe('off');
  });

  it('connects with the settings and the bearer header for channel authorisation', () => {
    setUp();
    auth.setSession('tok', ADA);
    TestBed.tick();
    realtime.join(5);
    expect(opened).toHaveLength(1);
    const { key, options } = opened[0];
    expect(key).toBe('5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c');
    expect(options).toMatchObject({
      wsHost: '127.0.0.1',
      wsPort: 8080,
      wssPort: 8080,
      forceTLS: false,
      enabledTransports: ['ws', 'wss'],
      channelAuthorization: {
        endpoint: 'http://api.test/api/broadcasting/auth',
        transport: 'ajax',
        headers: { Accept: 'application/json', Authorization: 'Bearer tok' },
      },
    });
    expect(realtime.state()).toBe('connecting');
    expect(realtime.socketId()).toBeNull();
    opened[0].state('connected', '12.34');
    expect(realtime.state()).toBe('connected');
    expect(realtime.socketId()).toBe('12.34');
    // Outgoing calls read it through the small holder, not through this service.
    expect(TestBed.inject(BroadcastSocketId).current()).toBe('12.34');
    opened[0].state('unavailable');
    expect(realtime.state()).toBe('unavailable');
  });

  it('join twice subscribes once; another workspace leaves the first and empties online before subscribing', () => {
    setUp();
    auth.setSession('tok', ADA);
    TestBed.tick();
    realtime.join(5);
    realtime.join(5);
    const pusher = opened[0];
    pusher
      .channel('presence-workspace.5')
      ?.emit('pusher:subscription_succeeded', members({ id: 3, name: 'Cy', role: 'viewer' }, { id: 1, name: 'Ada', role: 'owner' }));
    expect(realtime.online()).toEqual([
      { id: 1, name: 'Ada', role: 'owner' },
      { id: 3, name: 'Cy', role: 'viewer' },
    ]);
    realtime.join(6);
    expect(pusher.log).toEqual(['subscribe presence-workspace.5', 'unsubscribe presence-workspace.5', 'subscribe presence-workspace.6']);
    expect(realtime.online()).toEqual([]);
  });

  it('follows members joining and leaving', () => {
    setUp();
    auth.setSession('tok', ADA);
    TestBed.tick();
    realtime.join(5);
    const channel = opened[0].channel('presence-workspace.5')!;
    channel.emit('pusher:subscription_succeeded', members({ id: 1, name: 'Ada', role: 'owner' }));
    channel.emit('pusher:member_added', { id: '1', info: { id: 1, name: 'Ada', role: 'owner' } });
    channel.emit('pusher:member_added', { id: '2', info: { id: 2, name: 'Bo', role: 'editor' } });
    expect(realtime.online().map((m) => m.id)).toEqual([1, 2]);
    channel.emit('pusher:member_removed', { id: '1', info: { id: 1 } });
    expect(realtime.online()).toEqual([{ id: 2, name: 'Bo', role: 'editor' }]);
    channel.emit('pusher:subscription_error', { status: 403 });
    expect(realtime.online()).toEqual([]);
  });

  it('passes changed events on with the workspace id added', () => {
    setUp();
    auth.setSession('tok', ADA);
    TestBed.tick();
    const seen: ChangeEvent[] = [];
    realtime.changes.subscribe((e) => seen.push(e));
    realtime.join(5);
    opened[0].channel('presence-workspace.5')!.emit('changed', { kind: 'item', action: 'updated', id: 42, version: 7 });
    expect(seen).toEqual([{ kind: 'item', action: 'updated', id: 42, version: 7, workspaceId: 5 }]);
  });

  it('signing out empties online, sets state off and closes the connection', () => {
    setUp();
    auth.setSession('tok', ADA);
    TestBed.tick();
    realtime.join(5);
    opened[0].state('connected', '1.2');
    opened[0].channel('presence-workspace.5')!.emit('pusher:subscription_succeeded', members({ id: 1, name: 'Ada', role: 'owner' }));
    auth.clearSession();
    TestBed.tick();
    expect(realtime.online()).toEqual([]);
    expect(realtime.state()).toBe('off');
    expect(realtime.socketId()).toBeNull();
    expect(opened[0].log.slice(-2)).toEqual(['unsubscribe presence-workspace.5', 'disconnect']);
  });

  it('a connection opened without a token is replaced after sign-in, keeping its documentation channels', () => {
    setUp();
    let changes = 0;
    realtime.watchDocs('abc', () => changes++);
    expect(opened[0].options.channelAuthorization).toMatchObject({ headers: { Accept: 'application/json' } });
    auth.setSession('tok', ADA);
    TestBed.tick();
    expect(opened).toHaveLength(2);
    expect(opened[0].log).toContain('disconnect');
    expect(opened[1].options.channelAuthorization).toMatchObject({ headers: { Authorization: 'Bearer tok' } });
    opened[1].channel('docs.abc')!.emit('changed', {});
    expect(changes).toBe(1);
  });

  it('a docs stop function unsubscribes once and leaves the connection open', () => {
    setUp();
    const stop = realtime.watchDocs('abc', () => undefined);
    stop();
    stop();
    expect(opened[0].log).toEqual(['subscribe docs.abc', 'unsubscribe docs.abc']);
  });

  it('without a broadcast key realtime stays off', () => {
    setUp('');
    auth.setSession('tok', ADA);
    TestBed.tick();
    realtime.join(5);
    realtime.watchDocs('abc', () => undefined)();
    expect(opened).toHaveLength(0);
    expect(realtime.state()).toBe('off');
  });
});
