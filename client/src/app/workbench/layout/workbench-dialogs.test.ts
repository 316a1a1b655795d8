import { Dialog } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { item, setUp } from '../state/states-under-test';
import { WorkbenchDialogs } from './workbench-dialogs';

describe('WorkbenchDialogs', () => {
  it('opens a dialog once its code has loaded, and none when the workbench ended meanwhile', async () => {
    const { workbench, api } = setUp([WorkbenchDialogs]);
    workbench.init(5, true);
    api.opened([item(1), item(2), item(3)]);
    const workbenchDialogs = TestBed.inject(WorkbenchDialogs);
    const dialog = TestBed.inject(Dialog);
    await workbenchDialogs.openPull(1, 'Shop');
    expect(dialog.openDialogs.map((d) => d.componentInstance?.constructor.name)).toEqual(['_PullDialogComponent']);
    dialog.closeAll();
    const late = workbenchDialogs.openPull(1, 'Shop');
    TestBed.resetTestingModule();
    await expect(late).resolves.toBeUndefined();
    expect(dialog.openDialogs).toEqual([]);
  });
});
