import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { LogoComponent } from '../../logo/logo';
import { APP_SETTINGS } from '../../settings';

/** The two-pane frame of the signed-out pages: the product on the left, the page's form on the right. */
@Component({
  selector: 'app-auth-shell',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [LogoComponent],
  templateUrl: './auth-shell.html',
})
export class AuthShellComponent {
  readonly year = new Date().getFullYear();
  readonly baseUrlVar = '{{baseUrl}}';
  readonly siteUrl = inject(APP_SETTINGS).siteUrl;
  protected readonly points = [
    'Free for everyone — every feature',
    'Import your Postman collections in one click',
    'Signature Builder for Razorpay, PhonePe and more',
  ];
}
