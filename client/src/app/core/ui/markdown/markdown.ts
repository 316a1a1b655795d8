/**
 * Markdown written by teammates (descriptions of collections, folders and requests), shown as
 * HTML that can do no harm: GitHub-flavoured markdown with single line breaks kept, then an
 * HTML sanitiser at its defaults that also drops `style`, `form` and `input` elements and
 * `style` attributes, then the framework's own sanitising HTML binding on top. Rendered again
 * only when the text changes.
 */
import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import DOMPurify from 'dompurify';
import { Marked } from 'marked';

const markdown = new Marked({ gfm: true, breaks: true, async: false });

/** The text (null counts as empty) as sanitised HTML. */
export function renderMarkdown(text: string | null | undefined): string {
  const html = markdown.parse(text ?? '', { async: false });
  return DOMPurify.sanitize(html, { FORBID_TAGS: ['style', 'form', 'input'], FORBID_ATTR: ['style'] });
}

@Component({
  selector: 'app-markdown',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `<div class="vl-md" [innerHTML]="html()"></div>`,
})
export class MarkdownComponent {
  readonly text = input<string | null>('');
  protected readonly html = computed(() => renderMarkdown(this.text()));
}
