import { Dialog } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { LazyDialogs } from '../../core/dialog/lazy-dialogs';
import { item, setUp } from '../../../testing/states-under-test';
import { TreeDialogs } from './tree-dialogs';

describe('TreeDialogs', () => {
  it('opens a dialog once its code has loaded, and none when the workbench ended meanwhile', async () => {
    const { workbench, api } = setUp([LazyDialogs, TreeDialogs]);
    workbench.init(5, true);
    api.opened([item(1), item(2), item(3)]);
    const treeDialogs = TestBed.inject(TreeDialogs);
    const dialog = TestBed.inject(Dialog);
    await treeDialogs.openPull(1, 'Shop');
    expect(dialog.openDialogs.map((d) => d.componentInstance?.constructor.name)).toEqual(['_PullDialogComponent']);
    dialog.closeAll();
    const late = treeDialogs.openPull(1, 'Shop');
    TestBed.resetTestingModule();
    await expect(late).resolves.toBeUndefined();
    expect(dialog.openDialogs).toEqual([]);
  });
});
