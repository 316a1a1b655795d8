/**
 * The code editor's colours and type, drawn from the palette's custom properties so that a
 * palette switch recolours open editors without rebuilding them.
 */
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

export const codeHighlighting = syntaxHighlighting(
  HighlightStyle.define([
    { tag: tags.propertyName, color: 'var(--vl-code-key)' },
    { tag: [tags.string, tags.special(tags.string)], color: 'var(--vl-code-str)' },
    { tag: [tags.number, tags.bool, tags.null], color: 'var(--vl-code-num)' },
    { tag: [tags.keyword, tags.tagName], color: 'var(--vl-code-kw)' },
    { tag: tags.attributeName, color: 'var(--vl-code-key)' },
    { tag: tags.comment, color: 'var(--vl-mu)', fontStyle: 'italic' },
    { tag: [tags.punctuation, tags.bracket], color: 'var(--vl-mu)' },
  ]),
);

const SELECTION = 'rgba(124,183,255,.25)';

export const codeTheme = EditorView.theme(
  {
    '&': { height: '100%', backgroundColor: 'var(--vl-bg)', color: 'var(--vl-tx)', fontSize: '13px' },
    '&.cm-focused': { outline: 'none' },
    '.cm-scroller': { fontFamily: "'JetBrains Mono', monospace", lineHeight: '22px' },
    '.cm-content': { caretColor: 'var(--vl-tx)', padding: '6px 0' },
    '.cm-gutters': { backgroundColor: 'var(--vl-bg)', color: 'var(--vl-mu)', border: 'none' },
    '.cm-activeLineGutter': { color: 'var(--vl-tx)', backgroundColor: 'transparent' },
    '.cm-activeLine': { backgroundColor: 'rgba(127,127,127,.06)' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': {
      backgroundColor: SELECTION,
    },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--vl-tx)' },
    '.cm-placeholder': { color: 'var(--vl-mu)' },
    '.cm-tooltip': { backgroundColor: 'var(--vl-s1)', border: '1px solid var(--vl-bd)', color: 'var(--vl-tx)' },
    '.cm-panels': { backgroundColor: 'var(--vl-s1)', color: 'var(--vl-tx)' },
    '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--vl-bd)' },
    '.cm-panel input, .cm-panel button, .cm-panel label': { fontSize: '12px' },
    '.cm-searchMatch': { backgroundColor: 'rgba(251,191,36,.25)' },
    '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: 'rgba(251,191,36,.5)' },
  },
  { dark: true },
);
