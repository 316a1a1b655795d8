import { Dialog } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, OnDestroy, OnInit, inject, signal } from '@angular/core';
import { Title } from '@angular/platform-browser';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import type { ApiFailure } from '../../core/api/api-types';
import { FORK_DIALOG, type ForkDialogData, type ForkResult } from '../../core/dialog/fork-dialog';
import { LogoComponent } from '../../core/logo/logo';
import { RealtimeService } from '../../core/realtime/realtime.service';
import { AuthService } from '../../core/session/auth.service';
import { ToastService } from '../../core/toast/toast.service';
import type { DocsRecord } from '../docs-types';
import { DocsService } from '../docs.service';
import { DocsViewComponent } from '../docs-view/docs-view';

const RELOAD_MS = 300;
const UPDATED_MS = 4000;
const NOT_FOUND = 'These docs are not published, or the link has changed.';

/**
 * The public page of published documentation, open to everyone: read by the link's token,
 * reloaded live when the collection changes (the token's public channel), with "Fork" to copy
 * the collection into one of the reader's workspaces. Fills the window without the shell.
 */
@Component({
  selector: 'app-public-docs',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [DocsViewComponent, LogoComponent, RouterLink],
  templateUrl: './public-docs.html',
})
export class PublicDocsComponent implements OnInit, OnDestroy {
  private readonly docsApi = inject(DocsService);
  private readonly realtime = inject(RealtimeService);
  private readonly auth = inject(AuthService);
  private readonly toasts = inject(ToastService);
  private readonly router = inject(Router);
  private readonly title = inject(Title);
  private readonly dialog = inject(Dialog);
  private readonly forkDialog = inject(FORK_DIALOG);

  readonly token = inject(ActivatedRoute).snapshot.paramMap.get('token') ?? '';
  readonly docs = signal<DocsRecord | null>(null);
  readonly error = signal<string | null>(null);
  readonly updated = signal(false);
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly noticeTimers = new Set<ReturnType<typeof setTimeout>>();
  private stopWatch: () => void = () => undefined;
  private ended = false;

  constructor() {
    inject(DestroyRef).onDestroy(() => {
      this.ended = true;
      clearTimeout(this.timer);
      for (const t of this.noticeTimers) clearTimeout(t);
    });
  }

  ngOnInit(): void {
    this.load(false);
    this.stopWatch = this.realtime.watchDocs(this.token, () => {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => {
        this.timer = undefined;
        this.load(true);
      }, RELOAD_MS);
    });
  }

  ngOnDestroy(): void {
    this.stopWatch();
  }

  load(live: boolean): void {
    this.docsApi.publicDocs(this.token).subscribe({
      next: (reply) => {
        this.docs.set(reply.data);
        this.title.setTitle(`${reply.data.collection.name} · API docs`);
        if (live) {
          this.updated.set(true);
          const notice = setTimeout(() => {
            this.noticeTimers.delete(notice);
            this.updated.set(false);
          }, UPDATED_MS);
          this.noticeTimers.add(notice);
        }
      },
      error: (e: ApiFailure) => {
        const body = e.error;
        const message = body && typeof body === 'object' && body.message ? body.message : '';
        this.error.set(message || NOT_FOUND);
      },
    });
  }

  /**
   * Signed out, leads to the sign-in page; signed in, opens the fork dialog once its code has
   * loaded (unless the page closed meanwhile) and goes to the workspace it forked into.
   */
  async fork(): Promise<void> {
    if (!this.auth.isLoggedIn()) {
      this.toasts.ok('Sign in or create a free account to fork this collection.');
      void this.router.navigate(['/login'], { queryParams: { returnUrl: `/p/${this.token}` } });
      return;
    }
    const data: ForkDialogData = { token: this.token, name: this.docs()?.collection.name ?? 'Collection' };
    const component = await this.forkDialog();
    if (this.ended) return;
    const ref = this.dialog.open<ForkResult>(component, { data, backdropClass: 'vl-backdrop', ariaLabelledBy: 'fd-title' });
    ref.closed.subscribe((result) => {
      if (result) void this.router.navigate(['/w', result.workspace_id]);
    });
  }
}
