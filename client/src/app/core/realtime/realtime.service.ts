import { Injectable, effect, inject, signal, untracked } from '@angular/core';
import type Pusher from 'pusher-js';
import type { Channel, Members, PresenceChannel } from 'pusher-js';
import { Observable, Subject } from 'rxjs';
import { AuthService } from '../session/auth.service';
import { APP_SETTINGS } from '../settings';
import { BroadcastSocketId } from './broadcast-socket-id';
import { PUSHER_FACTORY } from './pusher-factory';
import type { ChangeEvent, PresenceMember, RealtimeState } from './realtime-types';

interface MemberNotice {
  id: unknown;
  info?: { id?: unknown; name?: unknown; role?: unknown };
}

interface DocsWatch {
  token: string;
  onChange: () => void;
}

function toMember(m: MemberNotice): PresenceMember {
  return { id: Number(m.info?.id ?? m.id), name: String(m.info?.name ?? ''), role: String(m.info?.role ?? '') };
}

/**
 * One broadcast connection at most: the presence channel of the open workspace and the
 * public channels of watched documentation. Opening nothing until `join` or `watchDocs`.
 */
@Injectable({ providedIn: 'root' })
export class RealtimeService {
  private readonly auth = inject(AuthService);
  private readonly settings = inject(APP_SETTINGS);
  private readonly openPusher = inject(PUSHER_FACTORY);

  private connection: Pusher | null = null;
  // The token the connection's authorisation headers were fixed with.
  private connectionToken: string | null = null;
  private joined: number | null = null;
  private readonly docsWatches = new Set<DocsWatch>();

  private readonly _online = signal<PresenceMember[]>([]);
  readonly online = this._online.asReadonly();
  private readonly _state = signal<RealtimeState>('off');
  readonly state = this._state.asReadonly();
  private readonly _changes = new Subject<ChangeEvent>();
  readonly changes: Observable<ChangeEvent> = this._changes.asObservable();

  constructor() {
    inject(BroadcastSocketId).provide(() => this.socketId());
    effect(() => {
      const user = this.auth.user();
      const token = this.auth.tokenSignal();
      untracked(() => {
        if (user === null) this.disconnect();
        else if (this.connection && token !== this.connectionToken) this.reopen();
      });
    });
  }

  /** The current connection's socket id, or null before it is established. */
  socketId(): string | null {
    return this.connection?.connection.socket_id ?? null;
  }

  /** Joins the presence channel of `workspaceId`, leaving any other one first. */
  join(workspaceId: number): void {
    if (this.joined === workspaceId || !this.settings.reverb.key) return;
    this.leave();
    const pusher = this.connect();
    if (!pusher) return;
    this.joined = workspaceId;
    const channel = pusher.subscribe(`presence-workspace.${workspaceId}`) as PresenceChannel;
    channel.bind('pusher:subscription_succeeded', (members: Members) => {
      const list: PresenceMember[] = [];
      members.each((m: MemberNotice) => list.push(toMember(m)));
      this._online.set(list.sort((a, b) => a.id - b.id));
    });
    channel.bind('pusher:member_added', (m: MemberNotice) => {
      const member = toMember(m);
      this._online.update((list) => (list.some((x) => x.id === member.id) ? list : [...list, member]));
    });
    channel.bind('pusher:member_removed', (m: MemberNotice) => {
      const id = toMember(m).id;
      this._online.update((list) => list.filter((x) => x.id !== id));
    });
    channel.bind('pusher:subscription_error', () => this._online.set([]));
    channel.bind('changed', (payload: Record<string, unknown>) => {
      this._changes.next({ ...payload, workspaceId } as ChangeEvent);
    });
  }

  /** Follows the `changed` events of published documentation; returns the stop function. */
  watchDocs(token: string, onChange: () => void): () => void {
    if (!this.settings.reverb.key) return () => undefined;
    const watch: DocsWatch = { token, onChange };
    this.docsWatches.add(watch);
    const pusher = this.connect(true);
    if (pusher) this.bindDocs(pusher, watch);
    return () => {
      if (!this.docsWatches.delete(watch)) return;
      this.connection?.unsubscribe(`docs.${token}`);
    };
  }

  /** Leaves the joined workspace channel; the connection stays open. */
  leave(): void {
    if (this.connection && this.joined !== null) this.connection.unsubscribe(`presence-workspace.${this.joined}`);
    this.joined = null;
    this._online.set([]);
  }

  /** Leaves, closes the connection and forgets it. */
  disconnect(): void {
    this.leave();
    this.connection?.disconnect();
    this.connection = null;
    this.connectionToken = null;
    this._state.set('off');
  }

  /** The open connection, or a new one; none without a token unless `allowAnonymous`. */
  connect(allowAnonymous = false): Pusher | null {
    if (this.connection) return this.connection;
    const token = this.auth.token();
    if (!token && !allowAnonymous) return null;
    const { reverb, apiUrl } = this.settings;
    const headers: Record<string, string> = { Accept: 'application/json' };
    if (token) headers['Authorization'] = `Bearer ${token}`;
    this._state.set('connecting');
    const pusher = this.openPusher(reverb.key, {
      cluster: '',
      wsHost: reverb.host,
      wsPort: reverb.port,
      wssPort: reverb.port,
      forceTLS: reverb.scheme === 'https',
      enabledTransports: ['ws', 'wss'],
      channelAuthorization: { endpoint: `${apiUrl}/broadcasting/auth`, transport: 'ajax', headers },
    });
    pusher.connection.bind('state_change', (change: { current: string }) => {
      if (this.connection !== pusher) return;
      if (change.current === 'connected') this._state.set('connected');
      else if (change.current === 'unavailable' || change.current === 'failed') this._state.set('unavailable');
      else this._state.set('connecting');
    });
    this.connection = pusher;
    this.connectionToken = token;
    return pusher;
  }

  private bindDocs(pusher: Pusher, watch: DocsWatch): void {
    const channel: Channel = pusher.channel(`docs.${watch.token}`) ?? pusher.subscribe(`docs.${watch.token}`);
    channel.bind('changed', () => {
      if (this.docsWatches.has(watch)) watch.onChange();
    });
  }

  // A connection's authorisation headers are fixed when it opens, so a sign-in (or a new
  // token) needs a fresh connection for its channels to be authorised as that user.
  private reopen(): void {
    const joined = this.joined;
    const watches = [...this.docsWatches];
    this.disconnect();
    if (joined !== null) this.join(joined);
    if (watches.length === 0) return;
    const pusher = this.connect(true);
    if (pusher) for (const watch of watches) this.bindDocs(pusher, watch);
  }
}
