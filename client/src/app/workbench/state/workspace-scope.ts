/**
 * The workspace the workbench shows and the user's right in it, which every state of the
 * workbench reads: answers that arrive for another workspace than the one shown now are
 * dropped against it. Only `WorkbenchState.init` sets it. One per workbench.
 */
import { Injectable, signal } from '@angular/core';

@Injectable()
export class WorkspaceScope {
  private readonly _workspaceId = signal(0);
  /** The workspace shown; 0 before the workbench opens one. */
  readonly workspaceId = this._workspaceId.asReadonly();
  private readonly _canEdit = signal(false);
  /** The user may change the workspace's collections and environments (editor or above). */
  readonly canEdit = this._canEdit.asReadonly();

  /** Takes the workspace shown and the user's right in it. */
  set(workspaceId: number, canEdit: boolean): void {
    this._workspaceId.set(workspaceId);
    this._canEdit.set(canEdit);
  }

  /** Whether `workspaceId` is still the workspace shown. */
  shows(workspaceId: number): boolean {
    return workspaceId === this._workspaceId();
  }
}
