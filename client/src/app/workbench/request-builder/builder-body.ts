/**
 * The request builder's Body section: the mode radios, the raw language and Beautify, and the
 * editor of the chosen mode. It owns nothing: every change goes out as a partial body (which
 * the builder merges shallowly, so the other modes keep their contents), and chosen files go
 * out for the builder to keep with the tab's body files. An editor's text is told only when it
 * differs from what the editor shows, so its echo of a new body is not; what it shows is the
 * body as last given or as last told, since keys can come before the new body is given back.
 */
import { ChangeDetectionStrategy, Component, computed, input, linkedSignal, output } from '@angular/core';
import { CodeEditorComponent } from '../code-editor/code-editor';
import { KeyValueComponent, KeyValueFileChange } from '../key-value/key-value';
import { BODY_MODES, BodyMode, KeyValueRow, RAW_LANGUAGES, RawLanguage, RequestBody } from '../../core/model/request';

@Component({
  selector: 'app-builder-body',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CodeEditorComponent, KeyValueComponent],
  templateUrl: './builder-body.html',
})
export class BuilderBodyComponent {
  readonly body = input.required<RequestBody>();
  readonly tabId = input.required<number>();
  readonly readonly = input(false);
  /** Form-data row index to the name of the file held for it. */
  readonly formFileNames = input<ReadonlyMap<number, string>>(new Map());
  /** The name of the file held as the binary body, or null. */
  readonly binaryName = input<string | null>(null);

  readonly bodyChange = output<Partial<RequestBody>>();
  readonly formFile = output<KeyValueFileChange>();
  readonly binaryPick = output<Event>();
  readonly beautify = output<void>();

  protected readonly modes = BODY_MODES;
  protected readonly languages = RAW_LANGUAGES;
  protected readonly groupName = computed(() => `body-mode-${this.tabId()}`);
  protected readonly graphql = computed(() => this.body().graphql ?? { query: '', variables: '' });
  private readonly shownRaw = linkedSignal(() => this.body().raw);
  private readonly shownGraphql = linkedSignal(() => this.graphql());

  protected setMode(mode: BodyMode): void {
    this.bodyChange.emit({ mode });
  }

  protected setLanguage(event: Event): void {
    this.bodyChange.emit({ language: (event.target as HTMLSelectElement).value as RawLanguage });
  }

  protected setRaw(raw: string): void {
    if (raw === this.shownRaw()) return;
    this.shownRaw.set(raw);
    this.bodyChange.emit({ raw });
  }

  protected setRows(field: 'formData' | 'urlencoded', rows: KeyValueRow[]): void {
    this.bodyChange.emit({ [field]: rows });
  }

  /** A change in one GraphQL pane keeps the other pane's text. */
  protected setGraphql(field: 'query' | 'variables', text: string): void {
    const current = this.shownGraphql();
    if (current[field] === text) return;
    const graphql = { ...current, [field]: text };
    this.shownGraphql.set(graphql);
    this.bodyChange.emit({ graphql });
  }
}
