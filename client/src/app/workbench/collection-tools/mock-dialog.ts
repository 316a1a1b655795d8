import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure, ApiReply } from '../../core/api/api-types';
import { copyText } from '../../core/copy-text';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import { EnvironmentService } from '../environments/environment.service';
import type { MockInfo } from './collection-tools-types';
import { mockDelay, mockEnvironmentName, plural } from './collection-tools';
import { MAX_MOCK_DELAY_MS } from '../../core/limits';

/** What the workbench hands to the mock dialog. */
export interface MockDialogData {
  collectionId: number;
  name: string;
  workspaceId: number;
  canEdit: boolean;
  /** Called after "Use as environment" made one. */
  environmentCreated: () => void;
}

/**
 * A collection's mock server: its state, URL and delay, turning it on and off, deleting it,
 * an environment with its URL as `baseUrl`, and the routes it answers with their example
 * counts. The backend serves the mock; this only sets it up and reports.
 */
@Component({
  selector: 'app-mock-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './mock-dialog.html',
})
export class MockDialogComponent {
  protected readonly data = inject<MockDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly api = inject(ApiService);
  private readonly environments = inject(EnvironmentService);
  private readonly dialogs = inject(DialogService);
  private readonly toasts = inject(ToastService);

  protected readonly info = signal<MockInfo | null>(null);
  protected readonly delay = signal('0');
  protected readonly busy = signal(false);
  protected readonly maxDelay = MAX_MOCK_DELAY_MS;
  protected readonly plural = plural;

  constructor() {
    this.api.post('mock_data', { collection_id: this.data.collectionId }).subscribe({
      next: ({ data }) => this.show(data),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  protected setDelay(event: Event): void {
    this.delay.set((event.target as HTMLInputElement).value);
  }

  /** Stores the mock on or off with the delay field as it stands. */
  protected save(enabled: boolean): void {
    const body = { collection_id: this.data.collectionId, enabled, delay_ms: mockDelay(this.delay()) };
    this.run(this.api.post('mock_store', body), 'Mock server saved.');
  }

  protected async remove(): Promise<void> {
    const yes = await this.dialogs.ask({
      title: 'Delete the mock server?',
      message: 'The link stops working. A new mock gets a new link.',
      confirmText: 'Delete mock',
      danger: true,
    });
    if (yes) this.run(this.api.post('mock_delete', { collection_id: this.data.collectionId }), 'Mock server deleted.');
  }

  protected useAsEnvironment(): void {
    const url = this.info()?.mock?.url;
    if (url === undefined) return;
    this.busy.set(true);
    const variables = [{ key: 'baseUrl', value: url, type: 'default' as const, enabled: true, description: 'Mock server URL' }];
    this.environments.create(this.data.workspaceId, mockEnvironmentName(this.data.name), variables).subscribe({
      next: ({ data }) => {
        this.busy.set(false);
        this.toasts.ok(`Environment "${data.name}" created. Pick it to send requests to the mock.`);
        this.data.environmentCreated();
      },
      error: (failure: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  protected async copy(): Promise<void> {
    const url = this.info()?.mock?.url;
    if (url === undefined) return;
    if (await copyText(url)) this.toasts.ok('Mock URL copied.');
    else this.toasts.error('Copy is blocked by the browser.');
  }

  protected selectAll(event: FocusEvent): void {
    (event.target as HTMLInputElement).select();
  }

  private run(call: Observable<ApiReply<MockInfo>>, fallback: string): void {
    this.busy.set(true);
    call.subscribe({
      next: ({ data, message }) => {
        this.busy.set(false);
        this.show(data);
        this.toasts.ok(message || fallback);
      },
      error: (failure: ApiFailure) => {
        this.busy.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  private show(info: MockInfo): void {
    this.info.set(info);
    this.delay.set(String(info.mock?.delay_ms ?? 0));
  }
}
