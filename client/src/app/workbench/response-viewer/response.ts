/**
 * The outcome of the active tab's last send: status, time and size, the body in three views,
 * the headers and cookies, the scripts' tests and log, and the raw exchange. It only reads its
 * `run`, apart from "Save example", which goes through the tabs' examples. It lives across
 * tab switches: its section goes back to Body when another outcome arrives, and its view
 * follows a new response by the rules of `viewAfter`; otherwise the user's choice stays.
 *
 * The Pretty text is computed only while the Pretty view is shown (`BodyEditorComponent`), so a
 * body that opens in Raw is never re-indented on arrival.
 */
import { DOCUMENT } from '@angular/common';
import { ChangeDetectionStrategy, Component, computed, inject, input, linkedSignal } from '@angular/core';
import { ToastService } from '../../core/toast/toast.service';
import type { SendOutcome, SendResponse, TabRun } from '../sending/records';
import { WorkspaceScope } from '../state/workspace-scope';
import { TabsState } from '../tabs/tabs-state';
import { TabExamples } from '../tabs/tab-examples';
import { BodyEditorComponent } from './body-editor';
import { HtmlPreviewComponent } from './html-preview';
import {
  type ResponseKind,
  type ResponseSection,
  type ResponseView,
  type ViewState,
  downloadBlob,
  downloadName,
  imageUrl,
  rawHttp,
  responseKind,
  viewStateAfter,
} from './response-body';
import { StatusTone, formatBytes, statusTone } from './response-format';
import { ResponseTestsComponent } from './response-tests';

/** How long a download's object address lives after the click. */
const DOWNLOAD_URL_LIFE_MS = 1000;

@Component({
  selector: 'app-response',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [BodyEditorComponent, HtmlPreviewComponent, ResponseTestsComponent],
  templateUrl: './response.html',
})
export class ResponseComponent {
  readonly run = input<TabRun | null>(null);

  private readonly scope = inject(WorkspaceScope);
  private readonly tabs = inject(TabsState);
  private readonly examples = inject(TabExamples);
  private readonly toasts = inject(ToastService);
  private readonly document = inject(DOCUMENT);

  readonly formatBytes = formatBytes;
  readonly statusTone = statusTone;

  readonly sending = computed(() => this.run()?.sending ?? false);
  readonly outcome = computed<SendOutcome | null>(() => this.run()?.outcome ?? null);
  readonly res = computed<SendResponse | null>(() => this.outcome()?.response ?? null);
  readonly report = computed(() => this.run()?.scripts ?? null);
  readonly kind = computed<ResponseKind>(() => responseKind(this.res()));

  /** The note above a cut body: the sender's cap, or how much of a reopened response history kept. */
  readonly cutNote = computed(() => {
    const res = this.res();
    if (!res?.truncated) return null;
    if (!this.run()?.fromHistory) return 'Only the first 10 MB are shown.';
    const kept = new TextEncoder().encode(res.body ?? '').length;
    return `History kept only the first ${formatBytes(kept)} of this response.`;
  });
  /** Read only by the Pretty view. */
  readonly imageUrl = computed(() => imageUrl(this.res(), this.kind()));
  /** Read only by the Console section. */
  readonly rawHttp = computed(() => rawHttp(this.outcome()));

  readonly passed = computed(() => this.report()?.tests.filter((t) => t.passed).length ?? 0);
  readonly allPassed = computed(() => this.passed() === (this.report()?.tests.length ?? 0));
  /** Error when a script failed or a test did; success otherwise; null without a report. */
  readonly testTone = computed<StatusTone | null>(() => {
    const report = this.report();
    if (!report) return null;
    return statusTone(report.errors.length > 0 || !this.allPassed() ? 0 : 200);
  });
  readonly testPill = computed(() => {
    const report = this.report();
    if (!report) return null;
    if (report.tests.length > 0) return `${this.passed()}/${report.tests.length} tests`;
    return report.errors.length > 0 ? 'Script error' : null;
  });

  /** A text response of a saved request can be kept as its example by someone who may edit. */
  readonly canSaveExample = computed(() => this.scope.canEdit() && (this.tabs.activeId() ?? 0) > 0 && (this.res()?.is_text ?? false));

  /** Back to Body whenever another outcome record arrives. */
  readonly section = linkedSignal<SendOutcome | null, ResponseSection>({ source: this.outcome, computation: () => 'body' });
  // Follows a new response or kind from the view carried over; a choice of the user sets both.
  private readonly viewState = linkedSignal<{ res: SendResponse | null; kind: ResponseKind }, ViewState>({
    source: () => ({ res: this.res(), kind: this.kind() }),
    computation: (next, previous) => viewStateAfter(previous?.value ?? { shown: 'pretty', carried: 'pretty' }, next.res, next.kind),
  });
  /** The body's view: what a new response calls for, else what the user chose. */
  readonly view = computed(() => this.viewState().shown);

  protected readonly sections: { key: ResponseSection; label: string }[] = [
    { key: 'body', label: 'Body' },
    { key: 'headers', label: 'Headers' },
    { key: 'cookies', label: 'Cookies' },
    { key: 'console', label: 'Console' },
  ];
  protected readonly views: { key: ResponseView; label: string }[] = [
    { key: 'pretty', label: 'Pretty' },
    { key: 'raw', label: 'Raw' },
    { key: 'preview', label: 'Preview' },
  ];

  /** The user's choice of view, which later responses keep unless they call for another. */
  choose(view: ResponseView): void {
    this.viewState.set({ shown: view, carried: view });
  }

  protected count(key: ResponseSection): number {
    const res = this.res();
    if (key === 'headers') return res?.headers.length ?? 0;
    if (key === 'cookies') return res?.cookies.length ?? 0;
    return 0;
  }

  protected timingTip(res: SendResponse): string {
    const t = res.timings;
    return `DNS ${t.dns_ms} ms · connect ${t.connect_ms} ms · TLS ${t.tls_ms} ms · first byte ${t.ttfb_ms} ms`;
  }

  protected flags(cookie: SendResponse['cookies'][number]): string {
    return `${cookie.http_only ? 'HttpOnly ' : ''}${cookie.secure ? 'Secure ' : ''}${cookie.same_site ?? ''}`;
  }

  /** Asks for a name and keeps the response as an example of the active saved request. */
  saveExample(): void {
    const id = this.tabs.activeId();
    const res = this.res();
    if (id !== null && id > 0 && res) void this.examples.saveExample(id, res);
  }

  /** Writes a non-empty text body to the clipboard. */
  async copy(): Promise<void> {
    const body = this.res()?.body;
    if (!body) return;
    // Inside the try: without a clipboard (an insecure page) the call throws before any
    // promise exists.
    try {
      await navigator.clipboard.writeText(body);
      this.toasts.ok('Response copied.');
    } catch {
      this.toasts.error('Copy failed.');
    }
  }

  /** Offers the body as a file named after the final address. */
  download(): void {
    const res = this.res();
    if (!res) return;
    const url = URL.createObjectURL(downloadBlob(res));
    const link = this.document.createElement('a');
    link.href = url;
    link.download = downloadName(res, this.kind());
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFE_MS);
  }
}
