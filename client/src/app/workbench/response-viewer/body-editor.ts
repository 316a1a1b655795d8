/**
 * The body in the code editor: in Pretty, JSON re-indented as the editor's own document; in Raw,
 * the text as sent. It is loaded with the editor, after the viewer, so that the editor's document
 * library comes with the first body it shows and not with every tab.
 */
import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import { Text } from '@codemirror/state';
import { CodeEditorComponent } from '../code-editor/code-editor';
import { reindentJsonGroups } from '../code-editor/json-indent';
import { RUN_LINES, docOfRuns } from '../code-editor/line-runs';
import type { SendResponse } from '../sending/records';
import { type ResponseKind, prettyLanguage } from './response-body';

/**
 * The Pretty view's document: JSON re-indented without changing a value, as the editor's own
 * document, made from the re-indenter's lines in runs (a 10 MiB body would otherwise be joined
 * into a 20 M-character text only for the editor to split it again); JSON that does not parse
 * and other kinds as sent.
 */
export function prettyDoc(res: SendResponse | null | undefined, kind: ResponseKind): string | Text {
  const body = res?.body ?? '';
  if (body === '' || kind !== 'json') return body;
  const runs = reindentJsonGroups(body, RUN_LINES, Text.of);
  return runs ? docOfRuns(runs) : body;
}

@Component({
  selector: 'app-body-editor',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CodeEditorComponent],
  // A flex item of the viewer, so the editor (height: 100%) fills it.
  template: `<app-code-editor [readonly]="true" [value]="doc()" [language]="language()" />`,
})
export class BodyEditorComponent {
  readonly response = input<SendResponse | null>(null);
  readonly kind = input.required<ResponseKind>();
  readonly pretty = input(true);

  // Made only while Pretty is shown, so a body that opens in Raw is never re-indented.
  readonly doc = computed(() => (this.pretty() ? prettyDoc(this.response(), this.kind()) : (this.response()?.body ?? '')));
  readonly language = computed(() => (this.pretty() ? prettyLanguage(this.kind()) : 'text'));
}
