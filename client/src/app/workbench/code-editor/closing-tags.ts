/**
 * Typing over the closing tags the editor put in. XML and HTML close an element as soon as
 * its start tag is typed ("<b>" leaves "<b>|</b>"), so a user who goes on to type "</b>"
 * would have it twice. The closing tags the editor inserted are remembered while they stay as
 * they were; typing "</" just in front of one moves into it, each further character that is
 * the tag's next one steps over it, and the first that is not writes out what was typed in
 * front of the tag, which stays. The language packages close tags but never step over them,
 * hence this.
 *
 * Every change made here starts at the cursor with the typed character, where the browser
 * has just put it: the editor then only redraws what follows.
 */
import { Annotation, type Extension, Prec, StateEffect, StateField } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

interface Range {
  from: number;
  to: number;
}

// What the language packages insert when they close an element.
const CLOSING_TAG = /^<\/[^<>]+>$/;

/** Marks the cursor moves made by typing over a tag, which keep the tag remembered. */
const stepping = Annotation.define<boolean>();
/** Where a remembered tag stands after a change inside it made here. */
const moved = StateEffect.define<Range>();

const inserted = StateField.define<readonly Range[]>({
  create: () => [],
  update(tags, tr) {
    let next = tags;
    if (tr.docChanged) {
      // A change inside a tag makes it the user's; text put in at its edges moves it.
      next = tags
        .filter((tag) => {
          let inside = false;
          tr.changes.iterChangedRanges((from, to) => (inside ||= from < tag.to && to > tag.from));
          return !inside;
        })
        .map((tag) => ({ from: tr.changes.mapPos(tag.from, 1), to: tr.changes.mapPos(tag.to, -1) }));
      if (tr.isUserEvent('input.complete')) {
        tr.changes.iterChanges((_fromA, _toA, from, to, text) => {
          if (CLOSING_TAG.test(text.toString())) next = [...next, { from, to }];
        });
      }
    }
    for (const effect of tr.effects) if (effect.is(moved)) next = [...next, effect.value];
    if (tr.selection) {
      const head = tr.newSelection.main.head;
      // A tag typed to its end is the user's now; a cursor put inside one by other means ends it too.
      next = tr.annotation(stepping) ? next.filter((tag) => tag.to !== head) : next.filter((tag) => head <= tag.from || head >= tag.to);
    }
    return next;
  },
});

const typeOver = EditorView.inputHandler.of((view, from, to, text) => {
  const { state } = view;
  if (view.composing || state.readOnly || from !== to || text.length !== 1 || state.selection.ranges.length !== 1) return false;
  if (state.selection.main.head !== from) return false;
  const tags = state.field(inserted);
  const entered = text === '/' && from > 0 && state.doc.sliceString(from - 1, from) === '<' && tags.find((tag) => tag.from === from);
  if (entered) {
    // The "<" just typed and this "/" take the place of the tag's own "</".
    view.dispatch({
      changes: { from, to: from + 2, insert: '/' },
      selection: { anchor: from + 1 },
      effects: moved.of({ from: from - 1, to: entered.to - 1 }),
      annotations: stepping.of(true),
      userEvent: 'input.type',
    });
    return true;
  }
  const within = tags.find((tag) => from > tag.from && from < tag.to);
  if (!within) return false;
  if (state.doc.sliceString(from, from + 1) === text) {
    view.dispatch({ selection: { anchor: from + 1 }, annotations: stepping.of(true), userEvent: 'input.type' });
    return true;
  }
  // What was typed over, then this character, stays in front of the tag, which follows whole.
  const over = state.doc.sliceString(within.from, from);
  view.dispatch({
    changes: { from, insert: text + over },
    selection: { anchor: from + 1 },
    effects: moved.of({ from: from + 1, to: within.to + 1 + over.length }),
    userEvent: 'input.type',
  });
  return true;
});

/** For XML and HTML: typing a closing tag the editor already put in steps over it. */
export const typeOverClosingTags: Extension = [inserted, Prec.high(typeOver)];
