import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiReply } from '../../core/api/api-types';
import type { SendUsage } from '../sending/records';
import type { HistoryDetail, HistoryEntry } from './history-types';

// The list shows the first page only: the most recent entries the backend returns.
const PER_PAGE = 50;

/** The user's history actions and the daily send counter; each operation posts one action. */
@Injectable({ providedIn: 'root' })
export class HistoryService {
  private readonly api = inject(ApiService);

  list(workspaceId: number, page = 1): Observable<ApiReply<{ index: HistoryEntry[] }>> {
    return this.api.post('history_list', { workspace_id: workspaceId, page, per_page: PER_PAGE });
  }

  detail(id: number): Observable<ApiReply<HistoryDetail>> {
    return this.api.post('history_data', { id });
  }

  /** Removes the caller's own entries of the workspace; teammates' stay. */
  clear(workspaceId: number): Observable<ApiReply<unknown>> {
    return this.api.post('history_clear', { workspace_id: workspaceId });
  }

  usage(): Observable<ApiReply<SendUsage>> {
    return this.api.post('request_usage');
  }
}
