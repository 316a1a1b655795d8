import { ChangeDetectionStrategy, Component, input } from '@angular/core';

// Shared by every logo so that two marks on one page never share a mask id.
let logoCount = 0;

/** The product mark: a red tile with a monogram cut by a thin gap, and a star. */
@Component({
  selector: 'app-logo',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'vl-logo', '[style.width.px]': 'size()', '[style.height.px]': 'size()' },
  template: `
    <svg viewBox="0 0 64 64" [attr.width]="size()" [attr.height]="size()" role="img" aria-label="Velmora">
      <defs>
        <mask [attr.id]="maskId" maskUnits="userSpaceOnUse" x="0" y="0" width="64" height="64">
          <rect width="64" height="64" fill="#fff" />
          <rect y="26" width="64" height="3" fill="#000" />
        </mask>
      </defs>
      <rect width="64" height="64" rx="15" fill="#D71F0F" />
      <path [attr.mask]="'url(#' + maskId + ')'" fill="#fff" d="M14 9h9l10 33 10-33h9L37 57h-8z" />
      <path fill="#fff" d="M32.75 20.5Q33.85 26.4 38.25 27.5Q33.85 28.6 32.75 34.5Q31.65 28.6 27.25 27.5Q31.65 26.4 32.75 20.5Z" />
    </svg>
  `,
})
export class LogoComponent {
  readonly size = input(32);
  readonly maskId = `vl-logo-${++logoCount}`;
}
