/**
 * The editor of a request's or a collection's two scripts, one phase shown at a time, with
 * snippets to insert. Controlled: it shows `scripts` and reports every change as the whole
 * {pre, test} pair on `scriptsChange`, which the owner feeds back. It keeps only which phase
 * is shown. Read-only, it shows the code without the snippet panel.
 */
import { ChangeDetectionStrategy, Component, computed, input, linkedSignal, output, signal } from '@angular/core';
import { CodeEditorComponent } from '../code-editor/code-editor';
import type { RequestScripts } from '../../core/model/request';
import { SCRIPT_SNIPPETS, withSnippet, type ScriptSnippet } from './script-snippets';

export type ScriptPhaseTab = keyof RequestScripts;
export type ScriptLevel = 'request' | 'collection';

const HINTS: Record<ScriptLevel, Record<ScriptPhaseTab, string>> = {
  collection: {
    pre: 'Runs before every request in this collection.',
    test: 'Runs after every response in this collection. Results show in the Tests tab.',
  },
  request: {
    pre: 'Runs before this request is sent.',
    test: 'Runs after the response arrives. Results show in the Tests tab.',
  },
};

const PLACEHOLDERS: Record<ScriptPhaseTab, string> = {
  pre: 'Runs before the request is sent, e.g. pm.variables.set(...)',
  test: 'Runs after the response arrives, e.g. pm.test(...)',
};

const SANDBOX_NOTE =
  'Scripts run in your browser, in a sandbox without network access. Secret values read as ••••••; ' +
  'use them as {{variables}} in the request instead.';

let nextId = 0;

@Component({
  selector: 'app-script-editor',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CodeEditorComponent],
  templateUrl: './script-editor.html',
})
export class ScriptEditorComponent {
  /** The two scripts; a missing one is empty. */
  readonly scripts = input<Partial<RequestScripts>>({ pre: '', test: '' });
  readonly readonly = input(false);
  readonly level = input<ScriptLevel>('request');
  /** The whole pair after every edit or insert. */
  readonly scriptsChange = output<RequestScripts>();

  /** The phase shown. */
  readonly phase = signal<ScriptPhaseTab>('pre');

  readonly tabs: readonly { phase: ScriptPhaseTab; label: string }[] = [
    { phase: 'pre', label: 'Pre-request' },
    { phase: 'test', label: 'Post-response' },
  ];
  readonly id = `script-editor-${nextId++}`;
  readonly note = SANDBOX_NOTE;

  private readonly pair = computed<RequestScripts>(() => ({
    pre: this.scripts().pre ?? '',
    test: this.scripts().test ?? '',
  }));
  readonly code = computed(() => this.pair()[this.phase()]);
  // What the editor shows: the code as last given or as last told, since keys can come before
  // the new scripts are given back.
  private readonly shownCode = linkedSignal(() => this.code());
  readonly hint = computed(() => HINTS[this.level()][this.phase()]);
  readonly placeholder = computed(() => PLACEHOLDERS[this.phase()]);
  readonly snippets = computed(() => SCRIPT_SNIPPETS.filter((s) => s.phase === 'both' || s.phase === this.phase()));

  hasCode(phase: ScriptPhaseTab): boolean {
    return this.pair()[phase].trim() !== '';
  }

  /** The shown phase's new code; the editor echoing a phase switch changes nothing. */
  edit(code: string): void {
    if (code === this.shownCode()) return;
    this.shownCode.set(code);
    this.scriptsChange.emit({ ...this.pair(), [this.phase()]: code });
  }

  insert(snippet: ScriptSnippet): void {
    this.edit(withSnippet(this.shownCode(), snippet));
  }
}
