// A test double of the API service for the workbench's state tests: every posted action is
// recorded and waits until the test answers or fails it, in any order.
import { Observable, Subject } from 'rxjs';
import type { ListHead, ReplyPart } from '../app/core/api/api.service';
import type { ApiFailure, ApiReply } from '../app/core/api/api-types';
import type { CollectionItem } from '../app/core/model/collection-list';

export interface Call {
  action: string;
  body: Record<string, unknown>;
  reply: Subject<ApiReply<unknown>>;
  /** Heads of the reply, for a call posted in parts. */
  heads: Subject<ApiReply<unknown>>;
}

/** Records every posted action; each waits until the test answers it, in any order. */
export class FakeApi {
  readonly calls: Call[] = [];
  post(action: string, body: Record<string, unknown> = {}): Observable<ApiReply<unknown>> {
    return new Observable((subscriber) => {
      const reply = new Subject<ApiReply<unknown>>();
      this.calls.push({ action, body, reply, heads: new Subject() });
      return reply.subscribe(subscriber);
    });
  }
  postInParts(action: string, _head: ListHead, body: Record<string, unknown> = {}): Observable<ReplyPart<unknown>> {
    return new Observable((subscriber) => {
      const reply = new Subject<ApiReply<unknown>>();
      const heads = new Subject<ApiReply<unknown>>();
      this.calls.push({ action, body, reply, heads });
      const fromHeads = heads.subscribe((head) => subscriber.next({ reply: head, whole: false }));
      const fromReply = reply.subscribe({
        next: (whole) => subscriber.next({ reply: whole, whole: true }),
        error: (e: unknown) => subscriber.error(e),
        complete: () => subscriber.complete(),
      });
      return () => {
        fromHeads.unsubscribe();
        fromReply.unsubscribe();
      };
    });
  }
  /** The actions posted so far, in order. */
  actions(): string[] {
    return this.calls.map((c) => c.action);
  }
  /** Takes the oldest unanswered call of the action. */
  take(action: string): Call {
    const at = this.calls.findIndex((c) => c.action === action);
    if (at === -1) throw new Error(`no ${action} call; calls: ${this.actions().join(', ')}`);
    return this.calls.splice(at, 1)[0];
  }
  answer(action: string, data: unknown, message?: string): Record<string, unknown> {
    const call = this.take(action);
    call.reply.next({ data, message });
    call.reply.complete();
    return call.body;
  }
  /** Hands a head of its reply to the oldest unanswered call of the action, which goes on waiting. */
  head(action: string, data: unknown): void {
    const call = this.calls.find((c) => c.action === action);
    if (!call) throw new Error(`no ${action} call; calls: ${this.actions().join(', ')}`);
    call.heads.next({ data });
  }
  fail(action: string, status: number, error: ApiFailure['error'] = null): Record<string, unknown> {
    const call = this.take(action);
    call.reply.error({ status, error } satisfies ApiFailure);
    return call.body;
  }
  /** Answers the calls `init` makes, with an empty workspace unless given. */
  opened(items: CollectionItem[] = [], environments = { environments: [], globals_id: 7, active_environment_id: null }): void {
    this.answer('collection_list', { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items });
    this.answer('environment_list', environments);
    this.answer('environment_resolved', { variables: [] });
    this.answer('request_usage', { today: 3, limit: 100 });
  }
}
