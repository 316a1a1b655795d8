/**
 * Chooses the way every send of the workbench and the runner goes out: "This computer"
 * inside the desktop program (the native sender), "Cloud + local agent" in a browser while
 * the local agent answers (private addresses through the agent, the rest from the backend),
 * else "Cloud". Keeps the agent's availability fresh (a probe at creation in a browser, then
 * at most one per send once the last is older than 30 seconds; only the latest probe's
 * answer counts) and the note about the last send that tried the local route. One per
 * application, on the page's single thread.
 */
import { Injectable, computed, inject, signal } from '@angular/core';
import { type Observable, catchError, defer, from, tap, throwError } from 'rxjs';
import { desktopCore } from '../../core/desktop';
import { CloudSenderService } from './cloud-sender';
import { AGENT_URL } from './local-address';
import { LocalSendRefused, PUBLIC_ADDRESS, type LocalRoute } from './local-route';
import { LocalSenderService } from './local-sender';
import type { SendInput, SendResult } from './records';

/** A probe older than this is repeated by the next send. */
export const PROBE_AGE_MS = 30_000;

export interface SendRoute {
  label: string;
  send: (input: SendInput) => Observable<SendResult>;
}

@Injectable({ providedIn: 'root' })
export class SenderService {
  private readonly local = inject(LocalSenderService);
  private readonly cloud = inject(CloudSenderService);

  /** Fixed for the life of the page. */
  readonly desktop = desktopCore() !== null;
  private readonly _agent = signal(false);
  /** The latest probe's verdict on the local agent. */
  readonly agent = this._agent.asReadonly();
  private readonly _lastNote = signal('');
  /** Why the last send that tried the local route went from the cloud; empty for none. */
  readonly lastNote = this._lastNote.asReadonly();
  /** When the last probe started (milliseconds since the epoch); 0 before any. */
  checkedAt = 0;
  private probeSeq = 0;

  /** The status bar's text for the current route. */
  readonly label = computed(() => `Auto · ${this.desktop ? 'This computer' : this._agent() ? 'Cloud + local agent' : 'Cloud'}`);

  constructor() {
    if (!this.desktop) void this.probe();
  }

  /** The current route's label with its send operation. */
  pick(): SendRoute {
    return { label: this.label(), send: (input) => this.send(input) };
  }

  /** A one-shot send result; nothing starts before it is subscribed to. */
  send(input: SendInput): Observable<SendResult> {
    return defer(() => {
      if (!this.desktop && Date.now() - this.checkedAt > PROBE_AGE_MS) void this.probe();
      const via: LocalRoute | null = this.desktop ? 'desktop' : this._agent() ? 'agent' : null;
      if (via === null) return this.cloud.send(input);
      return from(this.local.send(input, via, via === 'agent')).pipe(
        tap(() => this._lastNote.set('')),
        catchError((failure: unknown) => {
          if (!(failure instanceof LocalSendRefused)) return throwError(() => failure);
          this._lastNote.set(failure.reason === PUBLIC_ADDRESS ? '' : `Sent from the cloud: ${failure.reason}.`);
          return this.cloud.send(input);
        }),
      );
    });
  }

  /** Asks the agent whether it runs; a probe that a newer one overtook changes nothing. */
  async probe(): Promise<void> {
    this.checkedAt = Date.now();
    const seq = ++this.probeSeq;
    let up = false;
    try {
      up = (await fetch(`${AGENT_URL}/health`)).ok;
    } catch {
      up = false;
    }
    if (seq === this.probeSeq) this._agent.set(up);
  }
}
