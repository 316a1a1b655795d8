/**
 * A response's HTML shown in a frame that can do nothing: the body goes through the
 * framework's sanitiser for untrusted HTML (scripts, event handlers and unsafe addresses
 * removed), the frame has every sandbox restriction on (an empty `sandbox`: no scripts, no
 * forms, no popups, an origin of its own), and the document's policy forbids every load but
 * inline styles and data images, so a server's page cannot even learn that it was opened.
 */
import { ChangeDetectionStrategy, Component, SecurityContext, computed, inject, input } from '@angular/core';
import { DomSanitizer } from '@angular/platform-browser';

/** The preview document's policy: nothing is fetched, not even images or fonts from the server. */
export const PREVIEW_POLICY = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

/**
 * What a browser draws of an HTML text: its body. The sanitiser keeps the text of the elements it
 * drops, so a page's <title> (and anything else of its head) would show up as content.
 */
export function pageContent(html: string): string {
  const page = new DOMParser().parseFromString(html, 'text/html');
  for (const title of page.querySelectorAll('title')) title.remove();
  return page.body.innerHTML;
}

/** The frame's document around HTML that is already sanitised; the policy comes first. */
export function previewDocument(sanitisedBody: string): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">` +
    `</head><body>${sanitisedBody}</body></html>`
  );
}

@Component({
  selector: 'app-html-preview',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `<iframe sandbox="" title="HTML preview" [srcdoc]="document()"></iframe>`,
})
export class HtmlPreviewComponent {
  /** The response body, untrusted. */
  readonly html = input('');

  private readonly sanitizer = inject(DomSanitizer);

  // The body is sanitised first; what is then marked as trusted adds only the fixed head with
  // the policy, which a second sanitising pass over the whole document would strip. The parse
  // that finds the body runs nothing and loads nothing: its document has no window.
  protected readonly document = computed(() =>
    this.sanitizer.bypassSecurityTrustHtml(previewDocument(this.sanitizer.sanitize(SecurityContext.HTML, pageContent(this.html())) ?? '')),
  );
}
