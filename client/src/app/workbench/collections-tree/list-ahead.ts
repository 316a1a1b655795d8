/**
 * The collection list of a workspace, asked for while the page still loads the workspace's
 * detail: the workbench is made only once the detail is there, so a list it asked for itself
 * would set out a whole round trip later. Its tree takes the ask for its first list. One ask
 * at a time, taken at most once; provided by the workspace page and ended with it.
 */
import { DestroyRef, Injectable, inject } from '@angular/core';
import { type Observable, ReplaySubject, type Subscription } from 'rxjs';
import type { ReplyPart } from '../../core/api/api.service';
import type { CollectionList } from '../../core/model/collection-list';
import { CollectionService } from './collection.service';

interface Ask {
  workspaceId: number;
  reply: ReplaySubject<ReplyPart<CollectionList>>;
  request: Subscription;
}

@Injectable()
export class ListAhead {
  private readonly collections = inject(CollectionService);
  private wanted = false;
  private held: Ask | null = null;

  constructor() {
    inject(DestroyRef).onDestroy(() => this.drop());
  }

  /** Whether the page shows the workbench once the detail is there; while not, nothing is asked and a held ask is dropped. */
  want(shown: boolean): void {
    this.wanted = shown;
    if (!shown) this.drop();
  }

  /** Asks for the workspace's list now, when wanted, unless an ask for it is still on its way. */
  ask(workspaceId: number): void {
    if (!this.wanted || (this.held?.workspaceId === workspaceId && !this.held.request.closed)) return;
    this.drop();
    // The reply is kept for the tree, which comes later: it gets the last part or the failure as it came.
    const reply = new ReplaySubject<ReplyPart<CollectionList>>(1);
    this.held = { workspaceId, reply, request: this.collections.list(workspaceId).subscribe(reply) };
  }

  /** The held ask for that workspace, handed out once; null when there is none for it. */
  take(workspaceId: number): Observable<ReplyPart<CollectionList>> | null {
    const held = this.held;
    if (held?.workspaceId !== workspaceId) return null;
    this.held = null;
    return held.reply.asObservable();
  }

  // Cancels an ask still on its way; its reply is never handed out.
  private drop(): void {
    this.held?.request.unsubscribe();
    this.held = null;
  }
}
