/**
 * The workbench as a whole: opening a workspace in every state of it, and which view the
 * sidebar shows. `WORKBENCH_STATES` are the providers of one workbench; the workbench
 * component provides them, so they live exactly as long as it does.
 */
import { Injectable, inject, signal } from '@angular/core';
import { SenderService } from '../sending/sender.service';
import { BodyFiles } from '../tabs/body-files';
import { EnvironmentsState } from '../environments/environments-state';
import { HistoryState } from '../history/history-state';
import { WorkspaceRunPort } from './run-port';
import { TabRuns } from '../tabs/tab-runs';
import { TabExamples } from '../tabs/tab-examples';
import { TabsState } from '../tabs/tabs-state';
import { TreeState } from '../collections-tree/tree-state';
import { WorkspaceScope } from './workspace-scope';

export type SidebarView = 'collections' | 'history' | 'environments';

@Injectable()
export class WorkbenchState {
  private readonly scope = inject(WorkspaceScope);
  private readonly tree = inject(TreeState);
  private readonly tabs = inject(TabsState);
  private readonly environments = inject(EnvironmentsState);
  private readonly history = inject(HistoryState);
  private readonly sender = inject(SenderService);

  private readonly _sidebar = signal<SidebarView>('collections');
  /** The view the sidebar shows. */
  readonly sidebar = this._sidebar.asReadonly();
  /** The status bar's route label. */
  readonly senderLabel = this.sender.label;
  /** The note about the last send that tried the local route; empty for none. */
  readonly senderNote = this.sender.lastNote;

  private opening = 0;

  /**
   * Opens a workspace, or opens it again when the edit right changed. Another workspace
   * closes every tab without asking (the page asks before it leaves one with unsaved
   * changes) and reads that workspace's expanded rows. Then the collections load, and
   * through `later` the environments, the day's counter and, when the sidebar shows it, the
   * history: the workbench passes a step after its first frame, which needs only the tree.
   * A workspace opened again before `later` runs loads them once, for the newest.
   */
  init(workspaceId: number, canEdit: boolean, later: (work: () => void) => void = (work) => work()): void {
    if (!this.scope.shows(workspaceId)) {
      this.tabs.closeAll();
      this.tree.clear(workspaceId);
      this.environments.clear();
      this.history.clear();
    }
    this.scope.set(workspaceId, canEdit);
    this.tree.reload();
    const opening = ++this.opening;
    later(() => {
      if (opening !== this.opening) return;
      this.environments.loadEnvironments();
      this.history.opened();
      if (this._sidebar() === 'history') this.history.loadHistory();
    });
  }

  /** Switches the sidebar; the history loads the first time it is shown. */
  showSidebar(view: SidebarView): void {
    this._sidebar.set(view);
    if (view === 'history' && !this.history.historyLoaded()) this.history.loadHistory();
  }
}

/** The states of one workbench, for the providers of the component that hosts it. */
export const WORKBENCH_STATES = [
  WorkspaceScope,
  TreeState,
  TabsState,
  BodyFiles,
  TabExamples,
  TabRuns,
  EnvironmentsState,
  HistoryState,
  WorkspaceRunPort,
  WorkbenchState,
];
