/**
 * Markdown written by teammates (descriptions of collections, folders and requests), shown as
 * HTML that can do no harm: GitHub-flavoured markdown with single line breaks kept, then an
 * HTML sanitiser at its defaults that also drops `style`, `form` and `input` elements and
 * `style` attributes, then the framework's own sanitising HTML binding on top. Rendered again
 * only when the text changes. Links open in a new browsing context without access to this one,
 * so a description never takes the app's own window (or the desktop program's) elsewhere.
 */
import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import DOMPurify from 'dompurify';
import { Marked } from 'marked';

const markdown = new Marked({ gfm: true, breaks: true, async: false });

// An instance of its own, so the link hook below touches no other use of the sanitiser.
const purifier = DOMPurify();
purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName === 'A' && node.hasAttribute('href')) {
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  }
});

/** The text (null counts as empty) as sanitised HTML. */
export function renderMarkdown(text: string | null | undefined): string {
  const html = markdown.parse(text ?? '', { async: false });
  // Named ids get a prefix, so a description cannot take the jump targets of the page around it.
  return purifier.sanitize(html, { FORBID_TAGS: ['style', 'form', 'input'], FORBID_ATTR: ['style'], SANITIZE_NAMED_PROPS: true });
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
