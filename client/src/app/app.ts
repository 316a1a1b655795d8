import { ChangeDetectionStrategy, Component } from '@angular/core';
import { RouterOutlet } from '@angular/router';
import { releaseFirstScreen } from './core/first-screen';
import { ToastHostComponent } from './core/toast/toast-host';
import { UpdateBannerComponent } from './update/update-banner';

/**
 * The root: the matched page, then the toasts and the desktop update offer over every page. Its
 * first page takes the place of the prerendered first screen.
 */
@Component({
  selector: 'app-root',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [RouterOutlet, ToastHostComponent, UpdateBannerComponent],
  template: `
    <router-outlet (activate)="pageShown()" />
    <app-toast-host />
    <app-update-banner />
  `,
})
export class AppComponent {
  protected readonly pageShown = releaseFirstScreen();
}
