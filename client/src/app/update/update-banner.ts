import { ChangeDetectionStrategy, Component, OnInit, inject } from '@angular/core';
import { UpdateService } from './update.service';

/** The card that offers a newer desktop release, bottom left so it never covers the toasts. */
@Component({
  selector: 'app-update-banner',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './update-banner.html',
})
export class UpdateBannerComponent implements OnInit {
  protected readonly updates = inject(UpdateService);

  ngOnInit(): void {
    this.updates.start();
  }

  protected installLabel(mobile: boolean, installing: boolean): string {
    if (mobile) return installing ? 'Opening…' : 'Download update';
    return installing ? 'Downloading…' : 'Update and restart';
  }
}
