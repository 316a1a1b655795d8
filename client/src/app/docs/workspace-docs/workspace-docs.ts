import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject, input, signal, untracked } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { desktopDocsUrl } from '../../core/desktop';
import { DialogService } from '../../core/dialog/dialog.service';
import { RealtimeService } from '../../core/realtime/realtime.service';
import { APP_SETTINGS } from '../../core/settings';
import { readStored, writeStored } from '../../core/storage';
import { ToastService } from '../../core/toast/toast.service';
import type { CollectionRecord } from '../../core/model/collection-list';
import type { EnvironmentSummary } from '../../core/model/environment-list';
import { countText } from '../docs-text';
import type { DocsRecord } from '../docs-types';
import { DocsService } from '../docs.service';
import { DocsViewComponent } from '../docs-view/docs-view';

const RELOAD_MS = 300;

/**
 * The public address of a published collection: the docs site; else, in the desktop window,
 * whose own origin no browser can open, the window's docs address; else this client's origin.
 */
export function publicLink(docsUrl: string, token: string): string {
  return `${docsUrl || desktopDocsUrl() || location.origin}/p/${token}`;
}

/**
 * The Docs section of a workspace: one collection's documentation at a time, with its
 * publication. Editors publish it under a public link, pick which environment's values the
 * public page shows, update and unpublish it; everyone sees whether it is published. Follows
 * the workspace's live changes and reads the shown collection again 300 ms after the last one.
 */
@Component({
  selector: 'app-workspace-docs',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [DocsViewComponent],
  templateUrl: './workspace-docs.html',
})
export class WorkspaceDocsComponent {
  private readonly docsApi = inject(DocsService);
  private readonly dialogs = inject(DialogService);
  private readonly toasts = inject(ToastService);
  private readonly settings = inject(APP_SETTINGS);

  readonly workspaceId = input.required<number>();
  readonly canEdit = input(false);

  readonly collections = signal<CollectionRecord[]>([]);
  readonly envRows = signal<EnvironmentSummary[]>([]);
  readonly envs = computed(() => this.envRows().filter((e) => e.scope === 'environment'));
  readonly collectionId = signal<number | null>(null);
  readonly docs = signal<DocsRecord | null>(null);
  readonly envId = signal<number | null>(null);
  readonly loading = signal(true);
  readonly busy = signal(false);
  private timer: ReturnType<typeof setTimeout> | undefined;
  // Replies of an earlier workspace are dropped once another one is shown.
  private generation = 0;

  protected readonly published = computed(() => this.docs()?.published ?? null);
  protected readonly viewsText = computed(() => countText(this.published()?.views ?? 0, 'view', 'views'));

  constructor() {
    effect(() => {
      const id = this.workspaceId();
      untracked(() => this.init(id));
    });
    const changes = inject(RealtimeService).changes.subscribe((event) => {
      if (event.workspaceId !== this.workspaceId() || (event.kind !== 'item' && event.kind !== 'collection')) return;
      if (this.collectionId() === null) return;
      clearTimeout(this.timer);
      this.timer = setTimeout(() => {
        this.timer = undefined;
        if (event.kind === 'collection' && event.action === 'deleted') this.init(this.workspaceId());
        else this.load();
      }, RELOAD_MS);
    });
    inject(DestroyRef).onDestroy(() => {
      changes.unsubscribe();
      clearTimeout(this.timer);
    });
  }

  init(workspaceId: number): void {
    const generation = ++this.generation;
    this.loading.set(true);
    this.docsApi.environments(workspaceId).subscribe({
      next: (reply) => generation === this.generation && this.envRows.set(reply.data.environments),
      error: () => undefined,
    });
    this.docsApi.collections(workspaceId).subscribe({
      next: (reply) => {
        if (generation !== this.generation) return;
        this.collections.set(reply.data.collections);
        this.loading.set(false);
        const stored = Number(this.read(`vl_docs_${workspaceId}`));
        const pick = reply.data.collections.find((c) => c.id === stored) ?? reply.data.collections[0];
        if (pick) {
          this.pick(pick.id);
        } else {
          this.collectionId.set(null);
          this.docs.set(null);
        }
      },
      error: (e: ApiFailure) => {
        if (generation !== this.generation) return;
        this.loading.set(false);
        this.toasts.error(apiErrorMessage(e));
      },
    });
  }

  pick(collectionId: number): void {
    this.collectionId.set(collectionId);
    this.write(`vl_docs_${this.workspaceId()}`, String(collectionId));
    this.load();
  }

  load(): void {
    const id = this.collectionId();
    if (id === null) return;
    const generation = this.generation;
    this.docsApi.data(id).subscribe({
      next: (reply) => {
        if (generation !== this.generation || id !== this.collectionId()) return;
        this.docs.set(reply.data);
        this.envId.set(reply.data.published?.environment_id ?? null);
      },
      error: (e: ApiFailure) => this.toasts.error(apiErrorMessage(e)),
    });
  }

  async publish(): Promise<void> {
    const id = this.collectionId();
    if (id === null) return;
    if (!this.published()) {
      const yes = await this.dialogs.ask({
        title: 'Publish these docs?',
        message:
          'Anyone with the link can read every request, header and example in this collection. Auth secrets, secret variables and headers such as Authorization or API keys are hidden.',
        confirmText: 'Publish',
      });
      if (!yes) return;
    }
    this.busy.set(true);
    this.docsApi.publish(id, this.envId()).subscribe({
      next: (reply) => {
        this.busy.set(false);
        this.toasts.ok(reply.message || 'Published.');
        this.load();
      },
      error: (e: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(e));
      },
    });
  }

  async unpublish(): Promise<void> {
    const yes = await this.dialogs.ask({
      title: 'Unpublish these docs?',
      message: 'The public link stops working at once. Publishing again creates a new link.',
      confirmText: 'Unpublish',
      danger: true,
    });
    const id = this.collectionId();
    if (!yes || id === null) return;
    this.busy.set(true);
    this.docsApi.unpublish(id).subscribe({
      next: (reply) => {
        this.busy.set(false);
        this.toasts.ok(reply.message || 'Unpublished.');
        this.load();
      },
      error: (e: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(e));
      },
    });
  }

  publicUrl(token: string): string {
    return publicLink(this.settings.docsUrl, token);
  }

  async copyLink(token: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.publicUrl(token));
      this.toasts.ok('Public link copied.');
    } catch {
      this.toasts.error('Copy is blocked by the browser.');
    }
  }

  read(key: string): string | null {
    return readStored(key);
  }

  write(key: string, value: string): void {
    writeStored(key, value);
  }

  protected chooseEnv(value: string): void {
    this.envId.set(value === '' ? null : Number(value));
  }
}
