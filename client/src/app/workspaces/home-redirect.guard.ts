import { inject } from '@angular/core';
import { type CanActivateFn, Router } from '@angular/router';
import { WorkspaceService } from '../core/workspace/workspace.service';

/** On the signed-in empty path; always redirects: to the last opened workspace, or to the workspace list. */
export const homeRedirectGuard: CanActivateFn = () => {
  const id = inject(WorkspaceService).lastUsed();
  return inject(Router).parseUrl(id === null ? '/workspaces' : `/w/${id}`);
};
