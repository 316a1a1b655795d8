/**
 * What the code editor switches on, in order, apart from its three swappable parts (placeholder,
 * language, read-only state) and its change listener. No completion, no automatic bracket
 * closing and no line wrapping.
 */
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { foldGutter, indentOnInput } from '@codemirror/language';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorState, Extension } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  placeholder,
} from '@codemirror/view';
import { bracketHighlighting } from './bracket-marks';
import { codeHighlighting, codeTheme } from './code-theme';

// The page sends on Ctrl/Cmd+Enter; the editor's own binding would first add a blank line.
const editorKeys = defaultKeymap.filter((binding) => binding.key !== 'Mod-Enter');

/** The fixed facilities: gutters, history, indentation, brackets, highlighting, theme, search, keys. */
export function editorFacilities(): Extension[] {
  return [
    lineNumbers(),
    foldGutter({ openText: '⌄', closedText: '›' }),
    history(),
    // Needed for the theme's selection and cursor, and for Mod-d and Mod-Shift-l to add ranges.
    drawSelection(),
    EditorState.allowMultipleSelections.of(true),
    indentOnInput(),
    bracketHighlighting(),
    highlightActiveLine(),
    highlightActiveLineGutter(),
    codeHighlighting,
    codeTheme,
    search({ top: true }),
    highlightSelectionMatches(),
    keymap.of([...searchKeymap, ...editorKeys, ...historyKeymap, indentWithTab]),
  ];
}

/** Read-only also means not editable; the content stays focusable for keyboard search and copy. */
export function readonlyExtension(readonly: boolean): Extension {
  return readonly ? [EditorState.readOnly.of(true), EditorView.editable.of(false), EditorView.contentAttributes.of({ tabindex: '0' })] : [];
}

export function placeholderExtension(text: string): Extension {
  return text ? placeholder(text) : [];
}
