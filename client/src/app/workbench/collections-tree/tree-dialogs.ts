/**
 * The dialogs the collections tree opens and what each is handed: a collection's settings,
 * mock server, pull, fork and runner, and the Import dialog. What a dialog changes reaches the
 * workbench's states through the callbacks it is handed here.
 */
import { Injectable, inject } from '@angular/core';
import { Router } from '@angular/router';
import type { ForkDialogData, ForkResult } from '../../core/dialog/fork-dialog';
import { LazyDialogs } from '../../core/dialog/lazy-dialogs';
import type { CollectionSettingsData, CollectionSettingsTab } from '../collection-settings/collection-settings';
import type { MockDialogData } from '../collection-tools/mock-dialog';
import type { PullDialogData } from '../collection-tools/pull-dialog';
import type { ImportDialogData } from '../import/import-dialog';
import type { RunnerDialogData } from '../runner/runner';
import { EnvironmentsState } from '../environments/environments-state';
import { WorkspaceRunPort } from '../state/run-port';
import { TabsState } from '../tabs/tabs-state';
import { TreeState } from './tree-state';
import { WorkspaceScope } from '../state/workspace-scope';

@Injectable()
export class TreeDialogs {
  private readonly dialogs = inject(LazyDialogs);
  private readonly router = inject(Router);
  private readonly scope = inject(WorkspaceScope);
  private readonly tree = inject(TreeState);
  private readonly tabs = inject(TabsState);
  private readonly environments = inject(EnvironmentsState);
  private readonly port = inject(WorkspaceRunPort);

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
    await this.dialogs.open(() => import('../collection-settings/collection-settings').then((m) => m.CollectionSettingsComponent), {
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
    await this.dialogs.open(() => import('../collection-tools/mock-dialog').then((m) => m.MockDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'md-title',
    });
  }

  /** Opens the pull of a fork's updates; an update reloads the tree. */
  async openPull(collectionId: number, name: string): Promise<void> {
    const data: PullDialogData = { collectionId, name, pulled: () => this.tree.reload() };
    await this.dialogs.open(() => import('../collection-tools/pull-dialog').then((m) => m.PullDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      ariaLabelledBy: 'pd-title',
    });
  }

  /** After a fork into another workspace the page goes there; into this one, the tree reloads. */
  async openFork(collectionId: number, name: string): Promise<void> {
    const data: ForkDialogData = { collectionId, name };
    const ref = await this.dialogs.open<ForkResult>(() => import('../collection-tools/fork-dialog').then((m) => m.ForkDialogComponent), {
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
    await this.dialogs.open(() => import('../import/import-dialog').then((m) => m.ImportDialogComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      ariaLabelledBy: 'im-title',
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
    await this.dialogs.open(() => import('../runner/runner').then((m) => m.RunnerComponent), {
      data,
      backdropClass: 'vl-backdrop',
      autoFocus: false,
      disableClose: true,
      ariaLabelledBy: 'rn-title',
    });
  }
}
