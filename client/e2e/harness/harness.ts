/**
 * The component page's root. The test drives it through `window.velmoraHarness`:
 * `setRun` hands the response viewer a run record, as the workspace store would;
 * `openRun` and `showView` time how long the viewer takes to show a run and to switch view
 * (until the next frame has been drawn); `openFloor` times the same text in a bare editor
 * view with no facilities, the floor any editor-based view stands on, or, given a language,
 * with the code editor's fixed facilities and that language but nothing of the component;
 * `viewerText` is the viewer's document.
 */
import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { EditorView } from '@codemirror/view';
import { languageExtension } from '../../src/app/workbench/code-editor/code-languages';
import { editorFacilities } from '../../src/app/workbench/code-editor/code-setup';
import { ToastHostComponent } from '../../src/app/core/toast/toast-host';
import { ResponseComponent } from '../../src/app/workbench/response-viewer/response';
import type { TabRun } from '../../src/app/workbench/sending/records';

declare global {
  interface Window {
    velmoraHarness: {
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
  imports: [ResponseComponent, ToastHostComponent],
  template: `
    <main class="pane" aria-label="Response">
      <app-response [run]="run()" />
    </main>
    <div class="floor" #floor></div>
    <app-toast-host />
  `,
  styles: `
    :host {
      display: flex;
      height: 100vh;
    }
    .pane {
      flex: 1;
      min-width: 0;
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
  protected readonly run = signal<TabRun | null>(null);

  constructor() {
    window.velmoraHarness = {
      setRun: (run) => this.run.set(run),
      openRun: async (run) => {
        this.run.set(null);
        await frame();
        const start = performance.now();
        this.run.set(run);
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
