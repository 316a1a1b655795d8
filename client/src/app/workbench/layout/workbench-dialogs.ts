/**
 * The workbench's dialogs and what each is handed: a tab's code snippets, a collection's
 * settings, mock server, pull, fork and runner, the environments, the Import dialog, and the
 * place an unsaved tab is saved into. A
 * dialog's code loads with its first opening, so the workbench page carries none of it;
 * nothing opens when the workbench ended while the code loaded. What a dialog changes reaches
 * the workbench's states through the callbacks it is handed here.
 *
 * The workbench component provides it beside its states, and ends it with itself.
 */
import { Dialog, type DialogConfig, type DialogRef } from '@angular/cdk/dialog';
import type { ComponentType } from '@angular/cdk/portal';
import { DestroyRef, Injectable, inject } from '@angular/core';
import { Router } from '@angular/router';
import { ToastService } from '../../core/toast/toast.service';
import type { ForkDialogData, ForkResult } from '../../core/dialog/fork-dialog';
import type { CollectionSettingsData, CollectionSettingsTab } from '../collection-settings/collection-settings';
import type { MockDialogData } from '../collection-tools/mock-dialog';
import type { PullDialogData } from '../collection-tools/pull-dialog';
import type { EnvironmentDialogData } from '../environments/environment-dialog';
import type { ImportDialogData } from '../import/import-dialog';
import type { RunnerDialogData } from '../runner/runner';
import type { SaveTarget } from '../save-target/save-places';
import type { SaveTargetData } from '../save-target/save-target-dialog';
import type { CodeDialogData } from '../snippets/code-dialog';
import { EnvironmentsState } from '../state/environments-state';
import { WorkspaceRunPort } from '../state/run-port';
import { TabsState, VIEWER_CANNOT_SAVE } from '../state/tabs-state';
import { TreeState } from '../state/tree-state';
import { WorkspaceScope } from '../state/workspace-scope';

@Injectable()
export class WorkbenchDialogs {
  private readonly dialog = inject(Dialog);
  private readonly router = inject(Router);
  private readonly scope = inject(WorkspaceScope);
  private readonly tree = inject(TreeState);
  private readonly tabs = inject(TabsState);
  private readonly environments = inject(EnvironmentsState);
  private readonly port = inject(WorkspaceRunPort);
  private readonly toasts = inject(ToastService);
  private ended = false;

  constructor() {
    inject(DestroyRef).onDestroy(() => (this.ended = true));
  }

  /** Shows the snippets of a tab's request as it stands; nothing for a folder or a loading tab. */
  async openCode(tabId: number): Promise<void> {
    const draft = this.tabs.tab(tabId)?.draft;
    if (!draft?.request) return;
    const data: CodeDialogData = { name: draft.name, request: draft.request };
    await this.open(() => import('../snippets/code-dialog').then((m) => m.CodeDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'cd-title',
    });
  }

  /** Opens a collection's settings on one of its sections; each save reaches the tree. */
  async openCollectionSettings(collectionId: number, tab: CollectionSettingsTab = 'general'): Promise<void> {
    const data: CollectionSettingsData = {
      id: collectionId,
      tab,
      workspaceId: this.scope.workspaceId(),
      environmentId: this.environments.activeEnvId(),
      canEdit: this.scope.canEdit(),
      saved: (c) => this.tree.takeCollection(c),
    };
    await this.open(() => import('../collection-settings/collection-settings').then((m) => m.CollectionSettingsComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      ariaLabelledBy: 'cs-title',
    });
  }

  /** Opens a collection's mock server; an environment it makes is listed at once. */
  async openMock(collectionId: number, name: string): Promise<void> {
    const data: MockDialogData = {
      collectionId,
      name,
      workspaceId: this.scope.workspaceId(),
      canEdit: this.scope.canEdit(),
      environmentCreated: () => this.environments.loadEnvironments(),
    };
    await this.open(() => import('../collection-tools/mock-dialog').then((m) => m.MockDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'md-title',
    });
  }

  /** Opens the pull of a fork's updates; an update reloads the tree. */
  async openPull(collectionId: number, name: string): Promise<void> {
    const data: PullDialogData = { collectionId, name, pulled: () => this.tree.reload() };
    await this.open(() => import('../collection-tools/pull-dialog').then((m) => m.PullDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'pd-title',
    });
  }

  /** After a fork into another workspace the page goes there; into this one, the tree reloads. */
  async openFork(collectionId: number, name: string): Promise<void> {
    const data: ForkDialogData = { collectionId, name };
    const ref = await this.open<ForkResult>(() => import('../collection-tools/fork-dialog').then((m) => m.ForkDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'fd-title',
    });
    ref?.closed.subscribe((result) => {
      if (!result) return;
      if (this.scope.shows(result.workspace_id)) this.tree.reload();
      else void this.router.navigate(['/w', result.workspace_id]);
    });
  }

  /** Opens the environments dialog on an environment, else the active one, else the globals. */
  async openEnvironments(envId?: number | null): Promise<void> {
    const data: EnvironmentDialogData = {
      workspaceId: this.scope.workspaceId(),
      canEdit: this.scope.canEdit(),
      envId: envId ?? this.environments.activeEnvId() ?? this.environments.globalsId(),
      activeEnvId: () => this.environments.activeEnvId(),
      select: (id) => this.environments.selectEnvironment(id),
      changed: () => this.environments.loadEnvironments(),
    };
    await this.open(() => import('../environments/environment-dialog').then((m) => m.EnvironmentDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      disableClose: true,
      ariaLabelledBy: 'ed-title',
    });
  }

  /** Opens the Import dialog; an import reloads the tree and the environments, a cURL command opens as a scratch tab. */
  async openImport(): Promise<void> {
    const data: ImportDialogData = {
      workspaceId: this.scope.workspaceId(),
      imported: () => {
        this.tree.reload();
        this.environments.loadEnvironments();
      },
      openRequest: (request, name) => this.tabs.newScratch(request, name),
    };
    await this.open(() => import('../import/import-dialog').then((m) => m.ImportDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      ariaLabelledBy: 'im-title',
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
    const ref = await this.open<SaveTarget>(() => import('../save-target/save-target-dialog').then((m) => m.SaveTargetDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'st-title',
    });
    ref?.closed.subscribe((target) => {
      if (target) this.tabs.saveAs(tabId, target);
    });
  }

  /** Opens the runner on a collection, or on one of its folders; only its close button closes it. */
  async openRunner(collectionId: number, folderId: number | null, title: string): Promise<void> {
    const data: RunnerDialogData = {
      collectionId,
      folderId,
      title,
      items: this.tree.items,
      environment: this.environments.activeEnv,
      port: this.port,
    };
    await this.open(() => import('../runner/runner').then((m) => m.RunnerComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      disableClose: true,
      ariaLabelledBy: 'rn-title',
    });
  }

  /** Opens a dialog once its code has loaded; null when the workbench ended meanwhile. */
  private async open<R = unknown, D = unknown, C = unknown>(
    load: () => Promise<ComponentType<C>>,
    config: DialogConfig<D, DialogRef<R, C>>,
  ): Promise<DialogRef<R, C> | null> {
    const component = await load();
    return this.ended ? null : this.dialog.open<R, D, C>(component, config);
  }
}
