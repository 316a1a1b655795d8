/** One entry of a workspace channel's member list. */
export interface PresenceMember {
  id: number;
  name: string;
  role: string;
}

/** A workspace channel's `changed` event, with the id of the workspace that delivered it. */
export interface ChangeEvent {
  kind: string;
  action: string;
  by?: { name?: string; [field: string]: unknown };
  id?: number;
  name?: string;
  version?: number;
  user_id?: number;
  role?: string;
  workspaceId: number;
  [field: string]: unknown;
}

export type RealtimeState = 'off' | 'connecting' | 'connected' | 'unavailable';
