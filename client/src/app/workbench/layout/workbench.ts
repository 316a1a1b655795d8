import { Dialog } from '@angular/cdk/dialog';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  type ElementRef,
  afterRenderEffect,
  computed,
  effect,
  inject,
  input,
  untracked,
  viewChild,
} from '@angular/core';
import { DialogService } from '../../core/dialog/dialog.service';
import { TreeComponent } from '../collections-tree/tree';
import { EnvPickerComponent } from '../environments/env-picker';
import { HistoryState } from '../history/history-state';
import { TabRuns } from '../tabs/tab-runs';
import { TabsState } from '../tabs/tabs-state';
import { type SidebarView, WORKBENCH_STATES, WorkbenchState } from '../state/workbench-state';
import { BuilderDialogs } from '../request-builder/builder-dialogs';
import { EnvListComponent, HistoryComponent } from './sidebar-panes';
import { BuilderComponent, ResponseComponent } from './tab-views';
import { WORKBENCH_DIALOGS } from './workbench-dialogs';
import { leaveQuestion } from './leave-question';
import { shortcutFor } from './shortcuts';
import { usageLine } from './usage-line';

const VIEWS: readonly { key: SidebarView; label: string }[] = [
  { key: 'collections', label: 'Collections' },
  { key: 'history', label: 'History' },
  { key: 'environments', label: 'Environments' },
];

/**
 * The APIs section of a workspace: the sidebar (collections, history, environments), the strip
 * of open tabs with the environment picker, the active tab's builder beside its response, the
 * status bar, and the page-wide Save and Send keys. Provides the workbench's states and its
 * dialog openers, which everything inside it shares; they live exactly as long as it does.
 * The page keeps it while another section is shown (`shown` false): then its keys are the
 * page's.
 */
@Component({
  selector: 'app-workbench',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [TreeComponent, HistoryComponent, EnvListComponent, EnvPickerComponent, BuilderComponent, ResponseComponent],
  providers: [WORKBENCH_STATES, WORKBENCH_DIALOGS],
  templateUrl: './workbench.html',
  host: { '(document:keydown)': 'onKey($event)', '(window:beforeunload)': 'onUnload($event)' },
})
export class WorkbenchComponent {
  readonly workspaceId = input.required<number>();
  readonly canEdit = input(false);
  /** Whether the page shows the workbench now. */
  readonly shown = input(true);

  protected readonly workbench = inject(WorkbenchState);
  protected readonly tabs = inject(TabsState);
  protected readonly runs = inject(TabRuns);
  private readonly history = inject(HistoryState);
  private readonly dialogs = inject(DialogService);
  private readonly builderDialogs = inject(BuilderDialogs);
  private readonly dialog = inject(Dialog);
  protected readonly views = VIEWS;
  /** The active tab as a list of one: the builder in it is made anew whenever the active id changes. */
  protected readonly activeList = computed(() => {
    const tab = this.tabs.activeTab();
    return tab ? [tab] : [];
  });

  private readonly strip = viewChild<ElementRef<HTMLElement>>('strip');

  protected readonly usage = computed(() => {
    const usage = this.history.usage();
    return usage ? usageLine(usage) : null;
  });

  constructor() {
    const destroyRef = inject(DestroyRef);
    // A frame's callback runs before that frame is drawn, a task it queues after: the lists
    // the tree does not need are asked for once the tree's first frame is on the screen.
    const afterFrame = (work: () => void) =>
      requestAnimationFrame(() =>
        setTimeout(() => {
          if (!destroyRef.destroyed) work();
        }),
      );
    effect(() => {
      const id = this.workspaceId();
      const canEdit = this.canEdit();
      untracked(() => this.workbench.init(id, canEdit, afterFrame));
    });
    // The active tab is brought into view when it is chosen, and kept in view while the strip
    // or a tab changes size: a window resized, a name typed, a section shown again.
    const resized = new ResizeObserver(() => this.revealTab(untracked(this.tabs.activeId)));
    destroyRef.onDestroy(() => resized.disconnect());
    afterRenderEffect(() => {
      const strip = this.strip()?.nativeElement;
      this.tabs.tabs();
      resized.disconnect();
      if (!strip || !this.shown()) return;
      resized.observe(strip);
      for (const tab of Array.from(strip.children)) resized.observe(tab);
      this.revealTab(this.tabs.activeId());
    });
  }

  /** Scrolls the strip sideways, as little as it takes, so the tab is wholly in view. */
  private revealTab(id: number | null): void {
    const strip = this.strip()?.nativeElement;
    const tab = id === null ? null : strip?.querySelector<HTMLElement>(`[data-tab="${id}"]`);
    if (!strip || !tab) return;
    const view = strip.getBoundingClientRect();
    const box = tab.getBoundingClientRect();
    if (box.left < view.left) strip.scrollLeft -= view.left - box.left;
    else if (box.right > view.right) strip.scrollLeft += box.right - view.right;
  }

  /**
   * Ctrl/Cmd+S saves (an unsaved tab asks where to) and Ctrl/Cmd+Enter sends the active tab;
   * while a dialog is open, its own keys hold.
   */
  onKey(event: KeyboardEvent): void {
    if (!this.shown()) return;
    const active = this.tabs.activeId();
    const shortcut = shortcutFor(event, active !== null);
    if (shortcut === null || active === null || this.dialog.openDialogs.length > 0) return;
    event.preventDefault();
    if (shortcut === 'save') void this.builderDialogs.saveTab(active);
    else this.runs.send(active);
  }

  /** Reloading or closing the page with unsaved work asks the browser's own question first. */
  onUnload(event: BeforeUnloadEvent): void {
    if (this.tabs.unsavedTabs().length === 0) return;
    event.preventDefault();
    event.returnValue = '';
  }

  /** Whether the open tabs may be left: at once without unsaved work, else after asking. */
  async canLeave(): Promise<boolean> {
    const unsaved = this.tabs.unsavedTabs();
    if (unsaved.length === 0) return true;
    return this.dialogs.ask(leaveQuestion(unsaved.map((t) => t.draft?.name ?? '')));
  }
}
