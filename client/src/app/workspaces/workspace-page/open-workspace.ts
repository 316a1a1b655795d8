import { DestroyRef, Injectable, computed, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import type { Observable } from 'rxjs';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure, ApiReply } from '../../core/api/api-types';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent } from '../../core/realtime/realtime-types';
import { AuthService } from '../../core/session/auth.service';
import { ToastService } from '../../core/toast/toast.service';
import { ListAhead } from '../../workbench/collections-tree/list-ahead';
import { canManage, canWrite, isOwner } from '../../core/workspace/roles';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { WorkspaceDetail } from '../../core/workspace/workspace-types';

/**
 * The state of one open workspace page, shared by its header and its panels: the loaded
 * detail, the caller's rights, the runner every panel action goes through, and the live
 * membership changes of its channel. Provided by the page and ended with it.
 *
 * A failure without reply (status 0) is passing: the page stays with what it shows and what
 * its forms hold, says so once, and loads again on its own, after a wait that grows from two
 * to thirty seconds, and at once when the browser is online again or the live connection is
 * back. Any other failure to load leaves for the workspace list. A failure is
 * never told twice in a row: not by the reload that follows a failed action, nor by the
 * further failures while the connection is away.
 *
 * A load while no detail is shown also asks for the workspace's collection list (`ListAhead`),
 * which the workbench takes once the detail has made it.
 */
// The waits before a load on its own while the server cannot be reached: doubled each time, up to the last.
const RETRY_FIRST_MS = 2_000;
const RETRY_LAST_MS = 30_000;

@Injectable()
export class OpenWorkspace {
  private readonly service = inject(WorkspaceService);
  private readonly realtime = inject(RealtimeService);
  private readonly auth = inject(AuthService);
  private readonly toasts = inject(ToastService);
  private readonly router = inject(Router);
  private readonly lists = inject(ListAhead);

  private readonly _id = signal(0);
  readonly id = this._id.asReadonly();
  private readonly _detail = signal<WorkspaceDetail | null>(null);
  readonly detail = this._detail.asReadonly();
  private readonly _loading = signal(false);
  readonly loading = this._loading.asReadonly();
  private readonly _busy = signal(false);
  readonly busy = this._busy.asReadonly();
  private readonly _waiting = signal(false);
  /** True from a failure without reply until a load succeeds. */
  readonly waiting = this._waiting.asReadonly();
  private readonly _refills = signal(0);
  /**
   * Counts the loads after which the page's forms start again from the stored values;
   * the loads that recover from a lost connection leave what was typed.
   */
  readonly refills = this._refills.asReadonly();
  private readonly _refillFromChange = signal(false);
  /** The last refill came from a teammate's change: forms being edited keep what was typed. */
  readonly refillFromChange = this._refillFromChange.asReadonly();
  private _exiting = false;
  /** The page is on its way out for a reason the user cannot undo (deleted, removed, not found). */
  get exiting(): boolean {
    return this._exiting;
  }

  readonly role = computed(() => this._detail()?.my_role || 'viewer');
  readonly canWrite = computed(() => canWrite(this.role()));
  readonly canManage = computed(() => canManage(this.role()));
  readonly isOwner = computed(() => isOwner(this.role()));
  readonly isTeam = computed(() => this._detail()?.workspace.type === 'team');
  readonly me = computed(() => this.auth.user()?.id ?? 0);
  readonly others = computed(() => (this._detail()?.members ?? []).filter((m) => m.user_id !== this.me()));
  readonly onlineOthers = computed(() => this.realtime.online().filter((m) => m.id !== this.me()));
  readonly liveState = this.realtime.state;
  // Answers for a workspace the page has since moved away from are dropped.
  private loadSeq = 0;
  // The next load on its own while the server cannot be reached, and how long it waits.
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private retryMs = RETRY_FIRST_MS;

  constructor() {
    const changes = this.realtime.changes.subscribe((e) => this.changed(e));
    const reconnected = () => {
      if (this._waiting()) this.load();
    };
    window.addEventListener('online', reconnected);
    effect(() => {
      if (this.realtime.state() === 'connected') untracked(reconnected);
    });
    inject(DestroyRef).onDestroy(() => {
      changes.unsubscribe();
      window.removeEventListener('online', reconnected);
      this.stopRetry();
      this.realtime.leave();
    });
  }

  /** Opens another workspace id: its detail is loaded, the old one is dropped at once. */
  open(id: number): void {
    if (!Number.isInteger(id) || id <= 0) {
      this.toasts.error('This workspace link is not valid.');
      this.leave();
      return;
    }
    if (id !== this._id()) this._detail.set(null);
    this._id.set(id);
    this.load();
  }

  /**
   * Loads the detail again; the old detail stays on screen meanwhile. `told` is an error
   * text already shown for the step that asked for this load, not to be shown again.
   */
  load(told = '', fromChange = false): void {
    const id = this._id();
    const seq = ++this.loadSeq;
    const blank = this._detail() === null;
    // A page that never loaded fills its forms with the first detail, however late it comes.
    const refill = !this._waiting() || blank;
    this.stopRetry();
    this._loading.set(true);
    this.service.detail(id).subscribe({
      next: (reply) => {
        if (seq !== this.loadSeq) return;
        this._detail.set(reply.data);
        this._loading.set(false);
        this._waiting.set(false);
        this.retryMs = RETRY_FIRST_MS;
        if (refill) {
          this._refillFromChange.set(fromChange);
          this._refills.update((n) => n + 1);
        }
        this.service.remember(id);
        this.realtime.join(id);
      },
      error: (failure: ApiFailure) => {
        if (seq !== this.loadSeq) return;
        this._loading.set(false);
        if (this.tell(failure, told) === 'passing') return this.retryLater();
        this.service.remember(null);
        this.leave();
      },
    });
    // Without a detail there is no workbench yet: its collection list goes out beside the detail.
    if (blank) this.lists.ask(id);
  }

  /** Loads again after the current wait, and waits longer the next time. */
  private retryLater(): void {
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.load();
    }, this.retryMs);
    this.retryMs = Math.min(this.retryMs * 2, RETRY_LAST_MS);
  }

  private stopRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** Leaves the page for the workspace list with a success toast, forgetting this workspace. */
  exit(message: string): void {
    this.loadSeq++;
    this.stopRetry();
    this.toasts.ok(message);
    this.service.remember(null);
    this.service.refresh().subscribe({ error: () => undefined });
    this.leave();
  }

  private leave(): void {
    this._exiting = true;
    void this.router.navigateByUrl('/workspaces');
  }

  /**
   * Runs one panel action: busy while it runs, then the success text (from the reply) or
   * the error text as a toast, and in both cases the detail is loaded again.
   */
  run<T>(action: Observable<ApiReply<T>>, success: (reply: ApiReply<T>) => string, done?: () => void): void {
    if (this._busy()) return;
    this._busy.set(true);
    action.subscribe({
      next: (reply) => {
        this._busy.set(false);
        this.toasts.ok(success(reply));
        done?.();
        this.load();
      },
      error: (failure: ApiFailure) => {
        this._busy.set(false);
        this.tell(failure);
        this.load(apiErrorMessage(failure));
      },
    });
  }

  /**
   * Runs one call with the page busy and nothing loaded after it, handing the reply or the
   * failure to the caller. Nothing starts while the page is busy: false says so.
   */
  runQuiet<T>(action: Observable<T>, next: (value: T) => void, failed: (failure: ApiFailure) => void): boolean {
    if (this._busy()) return false;
    this._busy.set(true);
    action.subscribe({
      next: (value) => {
        this._busy.set(false);
        next(value);
      },
      error: (failure: ApiFailure) => {
        this._busy.set(false);
        failed(failure);
      },
    });
    return true;
  }

  /** Runs leaving or deleting: success exits the page, failure only tells why. */
  runExit(action: Observable<unknown>, message: string): void {
    if (this._busy()) return;
    this._busy.set(true);
    action.subscribe({
      next: () => {
        this._busy.set(false);
        this.exit(message);
      },
      error: (failure: ApiFailure) => {
        this._busy.set(false);
        this.tell(failure);
      },
    });
  }

  /**
   * Shows a failure's text as an error toast unless it is `told` already or the connection
   * is known to be away; a failure without reply marks it away. Answers whether the failure
   * is passing (no reply) or final.
   */
  private tell(failure: ApiFailure, told = ''): 'passing' | 'final' {
    const text = apiErrorMessage(failure);
    const passing = failure.status === 0;
    if (text !== told && !(passing && this._waiting())) this.toasts.error(text);
    if (passing) this._waiting.set(true);
    return passing ? 'passing' : 'final';
  }

  private changed(e: ChangeEvent): void {
    if (e.workspaceId !== this._id() || (e.kind !== 'member' && e.kind !== 'workspace')) return;
    const by = typeof e.by?.name === 'string' && e.by.name !== '' ? e.by.name : 'Someone';
    const aboutMe = e.kind === 'member' && e.user_id === this.me();
    if (e.kind === 'workspace' && e.action === 'deleted') return this.exit(`${by} deleted this workspace.`);
    if (aboutMe && e.action === 'removed') return this.exit(`${by} removed you from this workspace.`);
    if (aboutMe && e.action === 'role') this.toasts.ok(`${by} changed your role to ${e.role}.`);
    this.load('', true);
  }
}
