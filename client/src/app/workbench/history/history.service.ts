import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiReply } from '../../core/api/api-types';
import type { SendUsage } from '../sending/records';
import type { HistoryDetail, HistoryEntry } from './history-types';
import { HISTORY_PAGE_SIZE } from '../../core/limits';

/** The user's history actions and the daily send counter; each operation posts one action. */
@Injectable({ providedIn: 'root' })
export class HistoryService {
  private readonly api = inject(ApiService);

  /** One page of the user's entries, newest first; the list shows the first. */
  list(workspaceId: number, page = 1): Observable<ApiReply<{ index: HistoryEntry[] }>> {
    return this.api.post('history_list', { workspace_id: workspaceId, page, per_page: HISTORY_PAGE_SIZE });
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
