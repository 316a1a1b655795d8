import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ApiService } from '../core/api/api.service';
import { apiErrorMessage } from '../core/api/api-errors';
import type { ApiFailure } from '../core/api/api-types';
import { DialogService } from '../core/dialog/dialog.service';
import { ToastService } from '../core/toast/toast.service';
import { expiryText as longTime, joinedText as shortDate } from '../core/dates';
import { ADMIN_USERS_PAGE_SIZE } from '../core/limits';
import { AdminSiteComponent } from './admin-site';
import { pageCount, statCards, userCount } from './admin-labels';
import type { AdminStats, AdminUserRow } from './admin-types';

/**
 * The super-administrator's page: usage counters, the searchable user list with block and
 * unblock, and the website panel below. Everything comes from the admin actions, which the
 * backend allows only to super-administrators; the route guard only keeps others away.
 */
@Component({
  selector: 'app-admin-index',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [FormsModule, AdminSiteComponent],
  templateUrl: './admin.html',
})
export class AdminComponent {
  private readonly api = inject(ApiService);
  private readonly toasts = inject(ToastService);
  private readonly dialogs = inject(DialogService);

  protected readonly stats = signal<AdminStats | null>(null);
  protected readonly users = signal<AdminUserRow[]>([]);
  protected readonly total = signal(0);
  protected readonly page = signal(1);
  protected readonly loading = signal(true);
  protected readonly search = signal('');
  protected readonly pages = computed(() => pageCount(this.total(), ADMIN_USERS_PAGE_SIZE));
  protected readonly cards = computed(() => statCards(this.stats()));
  protected readonly countText = computed(() => userCount(this.total()));
  protected readonly longTime = longTime;
  protected readonly shortDate = shortDate;

  constructor() {
    this.loadStats();
    this.loadUsers(1);
  }

  loadStats(): void {
    this.api.post('admin_stats').subscribe({
      next: (reply) => this.stats.set(reply.data),
      error: () => undefined,
    });
  }

  loadUsers(page = this.page()): void {
    this.loading.set(true);
    this.api.post('admin_user_list', { search: this.search(), page, per_page: ADMIN_USERS_PAGE_SIZE }).subscribe({
      next: (reply) => {
        this.users.set(reply.data.index);
        this.total.set(reply.data.totalRows);
        this.page.set(page);
        this.loading.set(false);
      },
      error: (failure: ApiFailure) => {
        this.loading.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  async toggle(user: AdminUserRow): Promise<void> {
    if (user.is_active) {
      const sure = await this.dialogs.ask({
        title: `Block ${user.name}?`,
        message: `${user.email} will be signed out everywhere and cannot sign in until you unblock them.`,
        confirmText: 'Block user',
        danger: true,
      });
      if (!sure) return;
    }
    this.api.post('admin_user_status', { user_id: user.id, is_active: !user.is_active }).subscribe({
      next: (reply) => {
        this.toasts.ok(reply.message ?? (user.is_active ? 'User blocked.' : 'User unblocked.'));
        this.loadUsers();
        this.loadStats();
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }
}
