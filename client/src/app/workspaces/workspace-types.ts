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
