/** The dialogs a tab's builder opens: its code snippets, and the place an unsaved tab is saved into. */
import { Injectable, inject } from '@angular/core';
import { LazyDialogs } from '../../core/dialog/lazy-dialogs';
import { ToastService } from '../../core/toast/toast.service';
import type { SaveTarget } from '../save-target/save-places';
import type { SaveTargetData } from '../save-target/save-target-dialog';
import type { CodeDialogData } from '../code-dialog/code-dialog';
import { TabsState, VIEWER_CANNOT_SAVE } from '../tabs/tabs-state';
import { TreeState } from '../collections-tree/tree-state';
import { WorkspaceScope } from '../state/workspace-scope';

@Injectable()
export class BuilderDialogs {
  private readonly dialogs = inject(LazyDialogs);
  private readonly scope = inject(WorkspaceScope);
  private readonly tree = inject(TreeState);
  private readonly tabs = inject(TabsState);
  private readonly toasts = inject(ToastService);

  /** Shows the snippets of a tab's request as it stands; nothing for a folder or a loading tab. */
  async openCode(tabId: number): Promise<void> {
    const draft = this.tabs.tab(tabId)?.draft;
    if (!draft?.request) return;
    const data: CodeDialogData = { name: draft.name, request: draft.request };
    await this.dialogs.open(() => import('../code-dialog/code-dialog').then((m) => m.CodeDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'cd-title',
    });
  }

  /**
   * Save, from the button or the key: a saved request is saved in place; an unsaved tab asks
   * for a name, a collection and a folder and becomes a new request there. A viewer is told why not.
   */
  async saveTab(tabId: number): Promise<void> {
    if (tabId > 0) {
      this.tabs.save(tabId);
      return;
    }
    const draft = this.tabs.tab(tabId)?.draft;
    if (!draft) return;
    if (!this.scope.canEdit()) {
      this.toasts.error(VIEWER_CANNOT_SAVE);
      return;
    }
    const data: SaveTargetData = { name: draft.name, collections: this.tree.collections(), items: this.tree.items() };
    const ref = await this.dialogs.open<SaveTarget>(
      () => import('../save-target/save-target-dialog').then((m) => m.SaveTargetDialogComponent),
      {
        data,
        backdropClass: 'vl-backdrop',
        ariaLabelledBy: 'st-title',
      },
    );
    ref?.closed.subscribe((target) => {
      if (target) this.tabs.saveAs(tabId, target);
    });
  }
}
