import { Injectable } from '@angular/core';

/**
 * The broadcast connection's socket id for outgoing calls (so the backend leaves the caller out
 * of its own change events). Every call reads it, the sign-in page's too, so it lives apart
 * from the broadcast service: the broadcast client is loaded only by the pages that open a
 * connection.
 */
@Injectable({ providedIn: 'root' })
export class BroadcastSocketId {
  private read: () => string | null = () => null;

  /** Called by the broadcast service once it exists. */
  provide(read: () => string | null): void {
    this.read = read;
  }

  /** The open connection's socket id, or null. */
  current(): string | null {
    return this.read();
  }
}
