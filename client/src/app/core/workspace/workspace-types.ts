import type { Action, NoFields } from '../api/api-actions';
import type { Role } from './roles';

/** One row of `workspace_list`, in the backend's order. */
export interface WorkspaceSummary {
  id: number;
  name: string;
  description: string | null;
  type: 'personal' | 'team' | string;
  role: Role | string;
  owner_name: string;
  members_count: number;
}

export interface WorkspaceMember {
  user_id: number;
  name: string;
  email: string;
  role: Role | string;
  joined_at: string;
}

/** A pending invitation inside the detail. */
export interface WorkspaceInvite {
  id: number;
  email: string;
  role: Role | string;
  expires_at: string;
}

/** The reply of `workspace_data`. */
export interface WorkspaceDetail {
  workspace: { id: number; name: string; description: string | null; type: 'personal' | 'team' | string };
  my_role: Role | string;
  members: WorkspaceMember[];
  invites: WorkspaceInvite[];
}

/** The reply of `workspace_invite_data`: what the holder of an invite link may see. */
export interface InviteDetails {
  workspace_id: number;
  workspace_name: string;
  inviter_name: string;
  email: string;
  role: Role | string;
  status: string;
  has_account: boolean;
}

/** The fields `workspace_store` takes: no id creates a team workspace. */
export interface WorkspaceFields {
  id?: number;
  name: string;
  description: string;
}

/** A member of a workspace, as the member actions name them. */
interface MemberRef {
  workspace_id: number;
  user_id: number;
}

// Replies the pages do not read beyond `message` are `unknown`.
declare module '../api/api-actions' {
  interface ApiActions {
    workspace_list: Action<NoFields, WorkspaceSummary[]>;
    workspace_data: Action<{ id: number }, WorkspaceDetail>;
    workspace_store: Action<WorkspaceFields, { id: number }>;
    workspace_delete: Action<{ id: number }, unknown>;
    workspace_member_role: Action<MemberRef & { role: Role }, unknown>;
    workspace_member_remove: Action<MemberRef, unknown>;
    workspace_member_leave: Action<{ workspace_id: number }, unknown>;
    workspace_member_transfer: Action<MemberRef, unknown>;
    workspace_invite_store: Action<{ workspace_id: number; emails: string; role: Role | string }, unknown>;
    workspace_invite_revoke: Action<{ id: number }, unknown>;
    workspace_invite_data: Action<{ token: string }, InviteDetails>;
    workspace_invite_accept: Action<{ token: string }, { workspace_id: number }>;
  }
}
