/**
 * A user's private history of sends in one workspace, as the backend lists it (newest
 * first), and the daily send counter.
 */
import type { Action, NoFields } from '../../core/api/api-actions';
import type { ClientRequest } from '../../core/model/request';
import type { SendError, SendResponse, SendUsage } from '../sending/records';

export interface HistoryEntry {
  id: number;
  method: string;
  url: string;
  /** The saved request it came from; null for an unsaved one. */
  item_name: string | null;
  /** 0 or null when no response came. */
  status: number | null;
  duration_ms: number | null;
  /** Date and time; a space may stand for "T", and a time without a zone is local time. */
  created_at: string;
}

export interface HistoryDetail {
  id: number;
  method: string;
  url: string;
  item_name: string | null;
  /** The request as it was sent. */
  request: ClientRequest;
  /** The response without its body, or why there was none; null for neither. */
  response_meta: Partial<Omit<SendResponse, 'body'>> | { error: SendError } | null;
  response_body: string | null;
  error: string | null;
}

declare module '../../core/api/api-actions' {
  interface ApiActions {
    history_list: Action<{ workspace_id: number; page: number; per_page: number }, { index: HistoryEntry[] }>;
    history_data: Action<{ id: number }, HistoryDetail>;
    history_clear: Action<{ workspace_id: number }, unknown>;
    request_usage: Action<NoFields, SendUsage>;
  }
}
