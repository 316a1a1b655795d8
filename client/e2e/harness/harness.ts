/**
 * The component page's root: one workbench's states, the request builder for its active tab
 * (made anew per tab id, as the workbench does) and the response viewer. The test drives it
 * through `window.velmoraHarness`: `init`, `newScratch`, `open` and `setTabRun` call the
 * states, whose backend calls the test answers itself; `draft`, `files` and `route` (the send
 * route's label and note) read it back.
 * `setRun` hands the response viewer a run record of the test's own instead of the tab's;
 * `openRun` and `showView` time how long the viewer takes to show a run and to switch view
 * (until the next frame has been drawn); `openFloor` times the same text in a bare editor
 * view with no facilities, the floor any editor-based view stands on, or, given a language,
 * with the code editor's fixed facilities and that language but nothing of the component;
 * `viewerText` is the viewer's document.
 */
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { EditorView } from '@codemirror/view';
import { languageExtension } from '../../src/app/workbench/code-editor/code-languages';
import { editorFacilities } from '../../src/app/workbench/code-editor/code-setup';
import { ToastHostComponent } from '../../src/app/core/toast/toast-host';
import type { ClientRequest } from '../../src/app/core/model/request';
import { BuilderComponent } from '../../src/app/workbench/request-builder/builder';
import { ResponseComponent } from '../../src/app/workbench/response-viewer/response';
import type { TabRun } from '../../src/app/workbench/sending/records';
import type { ItemDetail } from '../../src/app/workbench/collections-tree/collection-types';
import { WORKBENCH_DIALOGS } from '../../src/app/workbench/layout/workbench-dialogs';
import { TabRuns } from '../../src/app/workbench/tabs/tab-runs';
import { BodyFiles } from '../../src/app/workbench/tabs/body-files';
import { TabsState } from '../../src/app/workbench/tabs/tabs-state';
import { WORKBENCH_STATES, WorkbenchState } from '../../src/app/workbench/state/workbench-state';

declare global {
  interface Window {
    velmoraHarness: {
      init(workspaceId: number, canEdit: boolean): void;
      newScratch(request?: ClientRequest): number;
      open(id: number): void;
      setTabRun(run: TabRun): void;
      draft(): ItemDetail | null;
      files(): string[];
      route(): { label: string; note: string };
      setRun(run: TabRun | null): void;
      openRun(run: TabRun): Promise<number>;
      showView(label: string): Promise<number>;
      openFloor(text: string, language?: string): Promise<number>;
      viewerText(): string;
    };
  }
}

const frame = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));

const editorIn = (root: string) => {
  const element = document.querySelector<HTMLElement>(`${root} .cm-editor`);
  return element ? EditorView.findFromDOM(element) : null;
};

// Waits for drawn frames until the editor inside `root` holds a document whose length `ready`
// accepts, and shows a line of it.
async function editorShown(root: string, ready: (length: number) => boolean): Promise<void> {
  for (;;) {
    await frame();
    const view = editorIn(root);
    if (view && ready(view.state.doc.length) && view.contentDOM.querySelector('.cm-line')?.textContent) return;
  }
}

@Component({
  selector: 'app-harness',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [BuilderComponent, ResponseComponent, ToastHostComponent],
  providers: [WORKBENCH_STATES, WORKBENCH_DIALOGS],
  template: `
    @for (tab of activeTab(); track tab.id) {
      <section class="builder" aria-label="Request">
        <app-builder [tab]="tab" />
      </section>
    }
    <main class="pane" aria-label="Response">
      <app-response [run]="shownRun()" />
    </main>
    <div class="floor" #floor></div>
    <app-toast-host />
  `,
  styles: `
    :host {
      display: flex;
      height: 100vh;
    }
    .builder {
      flex: 1;
      min-width: 0;
      overflow: auto;
    }
    .pane {
      flex: 1;
      min-width: 0;
      border-left: 1px solid var(--vl-bd);
      background: var(--vl-s1);
    }
    .floor:empty {
      display: none;
    }
    .floor {
      flex: 1;
      min-width: 0;
      height: 100%;
    }
  `,
})
export class HarnessComponent {
  private readonly workbench = inject(WorkbenchState);
  private readonly tabs = inject(TabsState);
  private readonly files = inject(BodyFiles);
  private readonly runs = inject(TabRuns);
  protected readonly run = signal<TabRun | null>(null);
  private readonly ownRun = signal(false);
  protected readonly activeTab = computed(() => {
    const tab = this.tabs.activeTab();
    return tab ? [tab] : [];
  });
  protected readonly shownRun = computed(() => (this.ownRun() ? this.run() : this.runs.activeRun()));

  constructor() {
    const showOwn = (run: TabRun | null) => {
      this.ownRun.set(true);
      this.run.set(run);
    };
    window.velmoraHarness = {
      init: (workspaceId, canEdit) => this.workbench.init(workspaceId, canEdit),
      newScratch: (request) => this.tabs.newScratch(request),
      open: (id) => this.tabs.open(id),
      setTabRun: (run) => {
        this.ownRun.set(false);
        const id = this.tabs.activeId();
        if (id !== null) this.runs.setRun(id, run);
      },
      draft: () => this.tabs.activeTab()?.draft ?? null,
      files: () => [...this.files.files().keys()],
      route: () => ({ label: this.workbench.senderLabel(), note: this.workbench.senderNote() }),
      setRun: showOwn,
      openRun: async (run) => {
        showOwn(null);
        await frame();
        const start = performance.now();
        showOwn(run);
        await editorShown('app-response', (length) => length > 0);
        return performance.now() - start;
      },
      showView: async (label) => {
        const button = [...document.querySelectorAll<HTMLButtonElement>('.rv-view')].find((b) => b.textContent?.trim() === label);
        if (!button) throw new Error(`no view button "${label}"`);
        const before = editorIn('app-response')?.state.doc.length;
        const start = performance.now();
        button.click();
        await editorShown('app-response', (length) => length !== before);
        return performance.now() - start;
      },
      viewerText: () => editorIn('app-response')?.state.doc.toString() ?? '',
      openFloor: async (text, language) => {
        const parent = document.querySelector<HTMLElement>('.floor')!;
        parent.replaceChildren();
        await frame();
        const start = performance.now();
        const view = new EditorView({ doc: text, parent, extensions: language ? [editorFacilities(), languageExtension(language)] : [] });
        await editorShown('.floor', () => true);
        const took = performance.now() - start;
        view.destroy();
        return took;
      },
    };
  }
}
