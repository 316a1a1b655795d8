import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal, viewChild } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { initials } from '../../core/ui/initials';
import { WorkspaceDocsComponent } from '../../docs/workspace-docs/workspace-docs';
import { WorkbenchComponent } from '../../workbench/layout/workbench';
import { ListAhead } from '../../workbench/collections-tree/list-ahead';
import { MembersPanelComponent } from '../members-panel/members-panel';
import { roleLabel } from '../../core/workspace/roles';
import { SettingsPanelComponent } from '../settings-panel/settings-panel';
import { OpenWorkspace } from './open-workspace';

export type WorkspaceTab = 'apis' | 'docs' | 'members' | 'settings';

const TABS: readonly { key: WorkspaceTab; label: string }[] = [
  { key: 'apis', label: 'APIs' },
  { key: 'docs', label: 'Docs' },
  { key: 'members', label: 'Members' },
  { key: 'settings', label: 'Settings' },
];

/** The section a `tab` query value names; anything else opens the APIs section. */
export function tabFromQuery(value: string | null): WorkspaceTab {
  return TABS.find((t) => t.key === value)?.key ?? 'apis';
}

/** The page of one workspace: its header with sections, presence and role, and the open section. */
@Component({
  selector: 'app-workspace-page',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [MembersPanelComponent, SettingsPanelComponent, WorkbenchComponent, WorkspaceDocsComponent],
  providers: [OpenWorkspace, ListAhead],
  templateUrl: './page.html',
})
export class PageComponent {
  private readonly route = inject(ActivatedRoute);
  private readonly router = inject(Router);
  protected readonly ws = inject(OpenWorkspace);
  private readonly lists = inject(ListAhead);

  private readonly workbench = viewChild(WorkbenchComponent);
  protected readonly tabs = TABS;
  protected readonly tab = signal<WorkspaceTab>('apis');
  /** APIs has been shown: from then on the workbench lives as long as the page. */
  protected readonly apisOpened = signal(false);
  protected readonly initials = initials;
  protected readonly roleLabel = roleLabel;
  protected readonly shownOnline = computed(() => this.ws.onlineOthers().slice(0, 5));
  protected readonly moreOnline = computed(() => Math.max(0, this.ws.onlineOthers().length - 5));
  protected readonly memberLine = computed(() => {
    const detail = this.ws.detail();
    const n = detail?.members.length ?? 0;
    return `${this.ws.isTeam() ? 'Team' : 'Personal'} · ${n} ${n === 1 ? 'member' : 'members'}`;
  });

  constructor() {
    // The section before the id: whether the workbench is shown decides whether the first load
    // asks for the collection list too.
    const query = this.route.queryParamMap.subscribe((q) => {
      this.tab.set(tabFromQuery(q.get('tab')));
      if (this.tab() === 'apis') this.apisOpened.set(true);
      this.lists.want(this.tab() === 'apis');
    });
    const params = this.route.paramMap.subscribe((p) => this.ws.open(Number(p.get('id'))));
    inject(DestroyRef).onDestroy(() => {
      params.unsubscribe();
      query.unsubscribe();
    });
  }

  /** Opens a section through the address, so the browser history holds one entry per switch. */
  protected setTab(key: WorkspaceTab): void {
    void this.router.navigate([], {
      relativeTo: this.route,
      queryParams: { tab: key === 'apis' ? null : key },
      queryParamsHandling: 'merge',
    });
  }

  /**
   * Whether the page may go to `nextUrl`: any section of this workspace always may, as the
   * workbench outlives them; leaving the workspace with unsaved work asks first, unless the
   * page is leaving for good anyway.
   */
  async canLeave(nextUrl: string): Promise<boolean> {
    const next = this.router.parseUrl(nextUrl);
    const path = next.root.children['primary']?.segments.map((s) => s.path) ?? [];
    const staying = path.length === 2 && path[0] === 'w' && Number(path[1]) === this.ws.id();
    if (staying || this.ws.exiting) return true;
    return (await this.workbench()?.canLeave()) ?? true;
  }

  protected letter(name: string): string {
    return name.charAt(0).toUpperCase();
  }
}
