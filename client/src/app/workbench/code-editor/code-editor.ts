/**
 * The one multi-line code field (raw and GraphQL bodies, response views, scripts). A
 * controlled component: the owner keeps the text and feeds it back through `value`; every
 * change of the document is reported whole on `valueChange`. It owns exactly one editor
 * view, made after the first render and destroyed with the component.
 *
 * A new `value` replaces the document without undo history, so undo never brings back text
 * the owner swapped out (another script phase, another response). A language switch keeps the
 * history. Read-only content stays focusable, so keyboard search and copy work. Ctrl/Cmd+Enter
 * is left to the page, which sends with it; the editor does not insert a line for it.
 *
 * A long read-only document can come made already, as the editor's own document, where one
 * text would first be split into lines.
 */
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  ElementRef,
  afterNextRender,
  effect,
  inject,
  input,
  output,
  untracked,
  viewChild,
} from '@angular/core';
import { Compartment, EditorState, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { languageExtension } from './code-languages';
import { editorFacilities, placeholderExtension, readonlyExtension } from './code-setup';

@Component({
  selector: 'app-code-editor',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './code-editor.html',
})
export class CodeEditorComponent {
  /**
   * The document: one text, or the editor's document made by the owner. A made document is not
   * reported back on `valueChange`: its owner made it, and writing it out is the cost it spares.
   */
  readonly value = input<string | Text>('');
  /** `json`, `xml`, `html`, `javascript` or `text`; anything else is text. */
  readonly language = input<string>('json');
  readonly readonly = input(false);
  /** Shown while the document is empty. */
  readonly placeholder = input('');
  /** The whole document after every change, typed, pasted, undone or from a new `value`. */
  readonly valueChange = output<string>();

  /** A language key to its editor facilities. */
  readonly languageExtension = languageExtension;

  private readonly box = viewChild.required<ElementRef<HTMLElement>>('box');
  private readonly languagePart = new Compartment();
  private readonly readonlyPart = new Compartment();
  private readonly placeholderPart = new Compartment();
  private view: EditorView | null = null;
  // The language key the state's language facilities were made for.
  private languageMade = '';

  constructor() {
    afterNextRender(() => {
      this.view = new EditorView({ state: this.freshState(untracked(this.value)), parent: this.box().nativeElement });
    });
    inject(DestroyRef).onDestroy(() => {
      this.view?.destroy();
      this.view = null;
    });

    effect(() => {
      const value = this.value();
      const view = this.view;
      if (!view || this.shows(view.state.doc, value)) return;
      view.setState(this.freshState(value));
      if (typeof value === 'string') this.valueChange.emit(value);
    });
    effect(() => {
      const language = this.language();
      // A new value that came with it was given a state made with this language already.
      if (!this.view || language === this.languageMade) return;
      this.languageMade = language;
      this.view.dispatch({ effects: this.languagePart.reconfigure(languageExtension(language)) });
    });
    effect(() => {
      const part = readonlyExtension(this.readonly());
      this.view?.dispatch({ effects: this.readonlyPart.reconfigure(part) });
    });
    effect(() => {
      const part = placeholderExtension(this.placeholder());
      this.view?.dispatch({ effects: this.placeholderPart.reconfigure(part) });
    });
  }

  private shows(doc: Text, value: string | Text): boolean {
    // A made document is shown while it has not been edited: an edit makes another.
    if (typeof value !== 'string') return value === doc;
    // Lengths first: writing out a document of millions of characters only to find it
    // differs costs a good part of showing the other one.
    return doc.length === value.length && doc.toString() === value;
  }

  // A whole new editor state: the document without history, the swappable parts as the
  // inputs stand now.
  private freshState(value: string | Text): EditorState {
    this.languageMade = untracked(this.language);
    return EditorState.create({
      doc: value,
      extensions: [
        ...editorFacilities(),
        this.placeholderPart.of(placeholderExtension(untracked(this.placeholder))),
        this.languagePart.of(languageExtension(this.languageMade)),
        this.readonlyPart.of(readonlyExtension(untracked(this.readonly))),
        EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          this.valueChange.emit(update.state.doc.toString());
        }),
      ],
    });
  }
}
