/**
 * The languages the code editor knows, as editor extensions. JSON brings its syntax check: a
 * strict parse 400 ms after the last change, one mark where the parser says the text fails
 * (the start when it gives no position), shown in a lint gutter; a document that is empty or
 * only white space (nothing typed yet) and one longer than `JSON_CHECK_MAX_CHARS` are not
 * checked. XML and HTML close tags as the user types, and a closing tag typed where the editor
 * already put it steps over it. Anything else is plain text. No completion source is ever
 * switched on.
 */
import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';
import { json, jsonParseLinter } from '@codemirror/lang-json';
import { xml } from '@codemirror/lang-xml';
import { lintGutter, linter } from '@codemirror/lint';
import { Extension, Text } from '@codemirror/state';
import { typeOverClosingTags } from './closing-tags';

export type CodeLanguage = 'json' | 'xml' | 'html' | 'javascript' | 'text';

export const JSON_CHECK_DELAY_MS = 400;
/**
 * The check parses the whole document again: on a 10 MiB response shown in Pretty it held the
 * page for most of a second once the view was drawn. Above this length the check is skipped,
 * as the response viewer skips re-indenting such a body on arrival.
 */
export const JSON_CHECK_MAX_CHARS = 1_048_576;

const checkJson = jsonParseLinter();

const unchecked = (doc: Text) => doc.length > JSON_CHECK_MAX_CHARS || /^\s*$/.test(doc.toString());

/** The language facilities for a language key; an unknown key is plain text. */
export function languageExtension(language: string): Extension {
  switch (language) {
    case 'json':
      return [json(), lintGutter(), linter((view) => (unchecked(view.state.doc) ? [] : checkJson(view)), { delay: JSON_CHECK_DELAY_MS })];
    case 'xml':
      return [xml(), typeOverClosingTags];
    case 'html':
      return [html(), typeOverClosingTags];
    case 'javascript':
      return javascript();
    default:
      return [];
  }
}
