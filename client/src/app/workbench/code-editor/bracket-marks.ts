/**
 * Highlighting of the bracket that matches the one beside the cursor, as the editor library's
 * own bracket matching draws it (same classes, same colours), with one difference: on a line
 * longer than the library's scan distance nothing is matched. Without a syntax tree (plain
 * text, the Raw view) the library reads such a line to its end on every cursor move before its
 * scan limit applies, which on a one-line 10 MiB body costs far more than drawing the body.
 */
import { matchBrackets } from '@codemirror/language';
import { EditorState, Extension, Range } from '@codemirror/state';
import { Decoration, DecorationSet, EditorView, ViewPlugin, ViewUpdate } from '@codemirror/view';

/** The library's own scan distance: a match farther away is not looked for. */
export const BRACKET_SCAN_CHARS = 10_000;

const matched = Decoration.mark({ class: 'cm-matchingBracket' });
const unmatched = Decoration.mark({ class: 'cm-nonmatchingBracket' });

/** The bracket marks for every empty selection range of `state`. */
export function bracketMarks(state: EditorState): DecorationSet {
  const marks: Range<Decoration>[] = [];
  for (const range of state.selection.ranges) {
    if (!range.empty || state.doc.lineAt(range.head).length > BRACKET_SCAN_CHARS) continue;
    const head = range.head;
    // Before the cursor first, then after it, as the library looks.
    const match =
      matchBrackets(state, head, -1) ||
      (head > 0 && matchBrackets(state, head - 1, 1)) ||
      matchBrackets(state, head, 1) ||
      (head < state.doc.length && matchBrackets(state, head + 1, -1));
    if (!match) continue;
    const mark = match.matched ? matched : unmatched;
    marks.push(mark.range(match.start.from, match.start.to));
    if (match.end) marks.push(mark.range(match.end.from, match.end.to));
  }
  return Decoration.set(marks, true);
}

const plugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = bracketMarks(view.state);
    }
    update(update: ViewUpdate): void {
      if (update.docChanged || update.selectionSet) this.decorations = bracketMarks(update.state);
    }
  },
  { decorations: (v) => v.decorations },
);

const theme = EditorView.baseTheme({
  '&.cm-focused .cm-matchingBracket': { backgroundColor: '#328c8252' },
  '&.cm-focused .cm-nonmatchingBracket': { backgroundColor: '#bb555544' },
});

/** Bracket matching for the code editor. */
export function bracketHighlighting(): Extension {
  return [plugin, theme];
}
