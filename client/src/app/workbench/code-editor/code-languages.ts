/**
 * The languages the code editor knows, as editor extensions. JSON brings its syntax check: a
 * strict parse 400 ms after the last change, one mark where the parser says the text fails
 * (the start when it gives no position), shown in a lint gutter. XML and HTML close tags as
 * the user types. Anything else is plain text. No completion source is ever switched on.
 */
import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';
import { json, jsonParseLinter } from '@codemirror/lang-json';
import { xml } from '@codemirror/lang-xml';
import { lintGutter, linter } from '@codemirror/lint';
import { Extension } from '@codemirror/state';

export type CodeLanguage = 'json' | 'xml' | 'html' | 'javascript' | 'text';

export const JSON_CHECK_DELAY_MS = 400;

/** The language facilities for a language key; an unknown key is plain text. */
export function languageExtension(language: string): Extension {
  switch (language) {
    case 'json':
      return [json(), lintGutter(), linter(jsonParseLinter(), { delay: JSON_CHECK_DELAY_MS })];
    case 'xml':
      return xml();
    case 'html':
      return html();
    case 'javascript':
      return javascript();
    default:
      return [];
  }
}
