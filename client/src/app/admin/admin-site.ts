import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ApiService } from '../core/api/api.service';
import { apiErrorMessage } from '../core/api/api-errors';
import type { ApiFailure } from '../core/api/api-types';
import { ToastService } from '../core/toast/toast.service';
import { expiryText as longTime, joinedText as shortDate } from '../core/dates';
import { mailLink, platformsText } from './admin-labels';
import type { ContactMessage, SiteData, SitePeriod } from './admin-types';

/**
 * The public website's figures for a chosen period: visits, top pages, referring sites,
 * contact messages (marked handled or open again) and the newest waitlist entries. What the
 * public typed is shown as text only.
 */
@Component({
  selector: 'app-admin-site',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './admin-site.html',
})
export class AdminSiteComponent {
  private readonly api = inject(ApiService);
  private readonly toasts = inject(ToastService);

  protected readonly periods: readonly SitePeriod[] = [7, 30, 90];
  protected readonly data = signal<SiteData | null>(null);
  protected readonly days = signal<SitePeriod>(30);
  protected readonly longTime = longTime;
  protected readonly shortDate = shortDate;
  protected readonly mailLink = mailLink;
  protected readonly platformsText = platformsText;

  constructor() {
    this.load(30);
  }

  load(days: SitePeriod): void {
    this.days.set(days);
    this.api.post('admin_site_data', { days }).subscribe({
      next: (reply) => this.data.set(reply.data),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  handled(contact: ContactMessage): void {
    this.api.post('admin_contact_handled', { contact_id: contact.id, handled: contact.handled_at === null }).subscribe({
      next: () => this.load(this.days()),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  protected choose(value: string): void {
    const days = Number(value);
    if (days === 7 || days === 30 || days === 90) this.load(days);
  }
}
