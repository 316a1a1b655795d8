import { NgTemplateOutlet } from '@angular/common';
import { ChangeDetectionStrategy, Component, ElementRef, computed, inject, input, signal } from '@angular/core';
import { readStored, writeStored } from '../../core/storage';
import { ToastService } from '../../core/toast/toast.service';
import { MarkdownComponent } from '../../core/ui/markdown/markdown';
import { defaultAuth, normalizeAuth } from '../../core/model/auth';
import { type ClientRequest, type KeyValueRow, newRequest } from '../../core/model/request';
import { SNIPPET_TARGETS, type SnippetTarget, generateSnippet, isSnippetTarget } from '../../core/snippets/snippet';
import { activeRows, authSummary, countText, docsEntries, pretty, rawBody, statusClass } from '../docs-text';
import type { DocsExample, DocsItem, DocsRecord } from '../docs-types';

const LANG_KEY = 'vl_snippet_lang';

/** The code-sample target stored by this view, or cURL when none (or an unknown one) is stored. */
export function storedLang(): SnippetTarget {
  const stored = readStored(LANG_KEY);
  return isSnippetTarget(stored) ? stored : 'curl';
}

/** A stored request with the parts an older or imported record lacks filled in; its auth stays as sent. */
export function completeRequest(request: Partial<ClientRequest>): ClientRequest {
  const base = newRequest(request.method ?? 'GET');
  return { ...base, ...request, auth: request.auth as ClientRequest['auth'], body: { ...base.body, ...(request.body ?? {}) } };
}

/** The request a code sample is made from: an inheriting request takes the collection's auth. */
export function sampleRequest(request: ClientRequest, collectionAuth: unknown): ClientRequest {
  const own = request.auth === undefined || request.auth === null ? defaultAuth('none') : normalizeAuth(request.auth);
  const auth = own.type === 'inherit' ? normalizeAuth(collectionAuth ?? defaultAuth('none')) : own;
  return { ...request, auth };
}

/**
 * The documentation of one collection: contents, the collection's header, then a section per
 * folder and request with its URL, auth summary, parameters, headers, body, code samples and
 * saved examples. Presentational: it calls no backend; the public page and the Docs tab pass
 * the record in. On the public page the backend has already hidden every secret.
 */
@Component({
  selector: 'app-docs-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [MarkdownComponent, NgTemplateOutlet],
  templateUrl: './docs-view.html',
})
export class DocsViewComponent {
  private readonly toasts = inject(ToastService);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);

  readonly docs = input.required<DocsRecord>();
  readonly isPublic = input(false);

  protected readonly targets = SNIPPET_TARGETS;
  readonly lang = signal<SnippetTarget>(storedLang());
  readonly exampleTab = signal<Readonly<Record<number, number>>>({});
  readonly navOpen = signal(false);

  readonly entries = computed(() =>
    docsEntries(this.docs().items.map((i) => (i.request ? { ...i, request: completeRequest(i.request) } : i))),
  );
  readonly requestCount = computed(() => this.docs().items.filter((i) => i.type === 'request').length);
  readonly collectionAuth = computed(() => authSummary(this.docs().collection.auth));
  protected readonly requestCountText = computed(() => countText(this.requestCount(), 'request', 'requests'));

  authSummary(auth: unknown): string {
    return authSummary(auth);
  }

  on(rows: KeyValueRow[] | undefined): KeyValueRow[] {
    return activeRows(rows);
  }

  code(request: ClientRequest): string {
    return generateSnippet(this.lang(), sampleRequest(request, this.docs().collection.auth));
  }

  setLang(key: SnippetTarget): void {
    this.lang.set(key);
    writeStored(LANG_KEY, key);
  }

  example(item: DocsItem): DocsExample | null {
    const examples = item.examples ?? [];
    if (examples.length === 0) return null;
    return examples[Math.min(this.exampleTab()[item.id] ?? 0, examples.length - 1)];
  }

  /** The index of the example shown for the item, after the same clamp as `example`. */
  shownExample(item: DocsItem): number {
    return Math.min(this.exampleTab()[item.id] ?? 0, (item.examples?.length ?? 1) - 1);
  }

  pickExample(itemId: number, index: number): void {
    this.exampleTab.update((tabs) => ({ ...tabs, [itemId]: index }));
  }

  pretty(text: string): string {
    return pretty(text);
  }

  rawBody(request: ClientRequest): string {
    return rawBody(request);
  }

  statusClass(status: number | null | undefined): string {
    return statusClass(status);
  }

  async copy(text: string): Promise<void> {
    try {
      await navigator.clipboard.writeText(text);
      this.toasts.ok('Copied.');
    } catch {
      this.toasts.error('Copy is blocked by the browser.');
    }
  }

  jump(id: string): void {
    this.navOpen.set(false);
    const target = this.host.nativeElement.querySelector<HTMLElement>(`[id="${CSS.escape(id)}"]`);
    target?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }

  protected anchor(item: DocsItem): string {
    return (item.type === 'folder' ? 'f-' : 'r-') + item.id;
  }

  protected shortMethod(method: string): string {
    return method === 'DELETE' ? 'DEL' : method;
  }

  protected bodyLabel(request: ClientRequest): string {
    return request.body.mode === 'raw' ? request.body.language.toUpperCase() : request.body.mode;
  }
}
