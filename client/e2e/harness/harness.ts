/**
 * The component page's root. The test drives it through `window.velmoraHarness`:
 * `setRun` hands the response viewer a run record, as the workspace store would;
 * `openRun` and `showView` time how long the viewer takes to show a run and to switch view
 * (until the next frame has been drawn); `openFloor` times the same text in a bare editor
 * view with no facilities, the floor any editor-based view stands on.
 */
import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { EditorView } from '@codemirror/view';
import { ToastHostComponent } from '../../src/app/core/toast/toast-host';
import { ResponseComponent } from '../../src/app/workbench/response-viewer/response';
import type { TabRun } from '../../src/app/workbench/sending/records';

declare global {
  interface Window {
    velmoraHarness: {
      setRun(run: TabRun | null): void;
      openRun(run: TabRun): Promise<number>;
      showView(label: string): Promise<number>;
      openFloor(text: string): Promise<number>;
    };
  }
}

const frame = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));

// Waits until the viewer's editor shows text, then for one drawn frame.
async function editorShown(): Promise<void> {
  for (;;) {
    await frame();
    const line = document.querySelector('app-response .cm-content .cm-line');
    if (line && line.textContent) return;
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
        await editorShown();
        return performance.now() - start;
      },
      showView: async (label) => {
        const button = [...document.querySelectorAll<HTMLButtonElement>('.rv-view')].find((b) => b.textContent?.trim() === label);
        if (!button) throw new Error(`no view button "${label}"`);
        const start = performance.now();
        button.click();
        await editorShown();
        return performance.now() - start;
      },
      openFloor: async (text) => {
        const parent = document.querySelector<HTMLElement>('.floor')!;
        parent.replaceChildren();
        await frame();
        const start = performance.now();
        const view = new EditorView({ doc: text, parent });
        await frame();
        const took = performance.now() - start;
        view.destroy();
        return took;
      },
    };
  }
}
