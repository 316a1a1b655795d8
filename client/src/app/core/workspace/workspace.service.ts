import { Injectable, computed, inject, signal } from '@angular/core';
import { Observable, tap } from 'rxjs';
import { ApiService } from '../api/api.service';
import type { ApiReply } from '../api/api-types';
import { AuthService } from '../session/auth.service';
import { readStored, removeStored, writeStored } from '../storage';
import type { Role } from './roles';
import type { InviteDetails, WorkspaceDetail, WorkspaceFields, WorkspaceSummary } from './workspace-types';

const LAST_KEY = 'vl_last_workspace';

/**
 * Everything about workspaces, members and invitations. Each operation posts one action
 * when subscribed to and hands the reply or the failure to its caller; it shows nothing.
 */
@Injectable({ providedIn: 'root' })
export class WorkspaceService {
  private readonly api = inject(ApiService);
  private readonly auth = inject(AuthService);

  // The rows with the session they were loaded for: another session never sees them.
  private readonly loaded = signal<{ token: string | null; rows: WorkspaceSummary[] }>({ token: null, rows: [] });
  readonly workspaces = computed(() => {
    const { token, rows } = this.loaded();
    return token === this.auth.tokenSignal() ? rows : [];
  });
  // Only the newest refresh may set the list.
  private refreshSeq = 0;

  /** Reloads the list; on success `workspaces` becomes the reply's rows, in their order. */
  refresh(): Observable<ApiReply<WorkspaceSummary[]>> {
    const seq = ++this.refreshSeq;
    const token = this.auth.token();
    return this.api.post('workspace_list').pipe(
      tap((reply) => {
        if (seq === this.refreshSeq && Array.isArray(reply.data)) this.loaded.set({ token, rows: reply.data });
      }),
    );
  }

  detail(id: number): Observable<ApiReply<WorkspaceDetail>> {
    return this.api.post('workspace_data', { id });
  }

  /** Creates a team workspace (no `id`) or updates one; the reply's `data.id` is its id. */
  save(fields: WorkspaceFields): Observable<ApiReply<{ id: number }>> {
    const body = fields.id === undefined ? { name: fields.name, description: fields.description } : fields;
    return this.api.post('workspace_store', body);
  }

  remove(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_delete', { id });
  }

  changeRole(workspaceId: number, userId: number, role: Role): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_member_role', { workspace_id: workspaceId, user_id: userId, role });
  }

  removeMember(workspaceId: number, userId: number): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_member_remove', { workspace_id: workspaceId, user_id: userId });
  }

  leave(workspaceId: number): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_member_leave', { workspace_id: workspaceId });
  }

  transfer(workspaceId: number, userId: number): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_member_transfer', { workspace_id: workspaceId, user_id: userId });
  }

  /** Sends the addresses exactly as typed; the backend splits and checks them. */
  invite(workspaceId: number, emails: string, role: Role | string): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_invite_store', { workspace_id: workspaceId, emails, role });
  }

  revokeInvite(id: number): Observable<ApiReply<unknown>> {
    return this.api.post('workspace_invite_revoke', { id });
  }

  inviteDetails(token: string): Observable<ApiReply<InviteDetails>> {
    return this.api.post('workspace_invite_data', { token });
  }

  acceptInvite(token: string): Observable<ApiReply<{ workspace_id: number }>> {
    return this.api.post('workspace_invite_accept', { token });
  }

  /** The remembered workspace id, or null when none (or not a positive whole number). */
  lastUsed(): number | null {
    const id = Number(readStored(LAST_KEY) ?? 0);
    // The id builds the address /w/<id>, so only a positive whole number counts.
    return Number.isSafeInteger(id) && id > 0 ? id : null;
  }

  /** Remembers `id` as the last opened workspace; null or 0 forgets it. */
  remember(id: number | null): void {
    if (id) writeStored(LAST_KEY, String(id));
    else removeStored(LAST_KEY);
  }
}
