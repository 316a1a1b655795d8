import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ApiService } from '../core/api/api.service';
import type { ApiFailure } from '../core/api/api-types';
import { LogoComponent } from '../core/logo/logo';
import { type HealthReport, failureHealth, healthError } from './health';

/** The public service status page: whether the backend and its database answer. */
@Component({
  selector: 'app-system-index',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [LogoComponent],
  templateUrl: './status.html',
})
export class StatusComponent {
  private readonly api = inject(ApiService);

  protected readonly loading = signal(true);
  protected readonly health = signal<HealthReport | null>(null);
  protected readonly error = signal('');
  protected readonly apiText = computed(() => (this.error() !== '' && this.health() === null ? 'Unreachable' : 'Connected'));

  constructor() {
    this.check();
  }

  check(): void {
    this.loading.set(true);
    this.error.set('');
    this.api.post('system_health').subscribe({
      next: (reply) => {
        this.health.set(reply.data);
        this.loading.set(false);
      },
      error: (failure: ApiFailure) => {
        this.health.set(failureHealth(failure));
        this.error.set(healthError(failure));
        this.loading.set(false);
      },
    });
  }
}
