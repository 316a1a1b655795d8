import { Dialog } from '@angular/cdk/dialog';
import { CdkContextMenuTrigger } from '@angular/cdk/menu';
import { Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { By } from '@angular/platform-browser';
import { NEVER, Subject } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { DialogService } from '../../core/dialog/dialog.service';
import { RealtimeService } from '../../core/realtime/realtime.service';
import { FakeApi } from '../../../testing/fake-api';
import { item } from '../../../testing/states-under-test';
import { TabRuns } from '../tabs/tab-runs';
import { TabsState } from '../tabs/tabs-state';
import { WorkspaceScope } from '../state/workspace-scope';
import { WorkbenchComponent } from './workbench';

@Component({ template: '' })
class NothingComponent {}

async function setUp(fake?: FakeApi) {
  const posted: string[] = [];
  const api = fake ?? {
    post: (action: string) => {
      posted.push(action);
      return NEVER;
    },
    postInParts: (action: string) => {
      posted.push(action);
      return NEVER;
    },
  };
  const ask = vi.fn(async () => false);
  TestBed.configureTestingModule({
    imports: [WorkbenchComponent],
    providers: [
      { provide: ApiService, useValue: api },
      { provide: RealtimeService, useValue: { changes: new Subject() } },
      { provide: DialogService, useValue: { ask } },
    ],
  });
  // The editors come in a deferred block, which is resolved before the component is made.
  await TestBed.compileComponents();
  const fixture = TestBed.createComponent(WorkbenchComponent);
  fixture.componentRef.setInput('workspaceId', 5);
  fixture.componentRef.setInput('canEdit', true);
  fixture.detectChanges();
  const { injector } = fixture.debugElement;
  const [scope, tabs, runs] = [injector.get(WorkspaceScope), injector.get(TabsState), injector.get(TabRuns)];
  const press = (key: string, code: string) => {
    const event = new KeyboardEvent('keydown', { key, code, ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return { fixture, scope, tabs, runs, posted, ask, press };
}

describe('workbench', () => {
  // The tree measures its list with a ResizeObserver, which the test DOM lacks.
  beforeAll(() => {
    globalThis.ResizeObserver ??= class {
      observe = vi.fn();
      disconnect = vi.fn();
    } as unknown as typeof ResizeObserver;
  });

  it('opens its workspace through the states it provides, asking for what the tree does not need after its first frame', async () => {
    const { scope, posted } = await setUp();
    expect([scope.workspaceId(), scope.canEdit()]).toEqual([5, true]);
    expect(posted).toEqual(['collection_list']);
    await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
    expect(posted).toEqual(['collection_list', 'environment_list', 'request_usage']);
  });

  it('draws the rows of a list’s head without drag or menu, and the whole list’s with both', async () => {
    const api = new FakeApi();
    const { fixture } = await setUp(api);
    const list = { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items: [item(1)] };
    const rows = (): HTMLElement[] => [...fixture.nativeElement.querySelectorAll('app-tree [role=treeitem]')];
    const drawn = () =>
      rows().map((r) => [r.querySelector('.tr-name')?.textContent, r.classList.contains('cdk-drag'), !!r.querySelector('.tr-more')]);
    api.head('collection_list', list);
    fixture.detectChanges();
    expect(drawn()).toEqual([['Shop', false, false]]);
    // A right-click on it keeps the browser's own menu.
    const click = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    rows()[0].dispatchEvent(click);
    expect(click.defaultPrevented).toBe(false);
    api.answer('collection_list', list);
    fixture.detectChanges();
    expect(drawn()).toEqual([['Shop', true, true]]);
  });

  it('opens and folds a head row’s collection on a click and opens its request on Enter, not Ctrl+Enter', async () => {
    const api = new FakeApi();
    const { fixture, tabs } = await setUp(api);
    const names = () => [...fixture.nativeElement.querySelectorAll('app-tree [role=treeitem] .tr-name')].map((n) => n.textContent);
    const row = (name: string): HTMLElement =>
      [...fixture.nativeElement.querySelectorAll('app-tree [role=treeitem]')].find((r) => r.textContent.includes(name));
    api.head('collection_list', { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items: [item(1)] });
    fixture.detectChanges();
    row('Shop').querySelector<HTMLElement>('.tr-name')!.click();
    fixture.detectChanges();
    expect(names()).toEqual(['Shop', 'Item 1']);
    row('Item 1').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
    expect(tabs.activeId()).toBeNull();
    row('Item 1').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(tabs.activeId()).toBe(1);
    row('Shop').click();
    fixture.detectChanges();
    expect(names()).toEqual(['Shop']);
  });

  it('keeps the focus on a head row’s place when the whole list’s rows replace it', async () => {
    const api = new FakeApi();
    const { fixture } = await setUp(api);
    const list = { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items: [item(1)] };
    const row = (): HTMLElement => fixture.nativeElement.querySelector('app-tree [role=treeitem]');
    api.head('collection_list', list);
    fixture.detectChanges();
    const headRow = row();
    headRow.focus();
    api.answer('collection_list', list);
    fixture.detectChanges();
    await fixture.whenStable();
    expect([row() === headRow, document.activeElement === row()]).toEqual([false, true]);
  });

  it('opens no row’s menu for a right-click on the list outside its rows, before or after a row’s menu', async () => {
    const api = new FakeApi();
    const { fixture } = await setUp(api);
    api.answer('collection_list', { collections: [{ id: 1, name: 'Shop', forked_from_id: null }], items: [item(1)] });
    fixture.detectChanges();
    const rightClick = async (el: HTMLElement) => {
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      fixture.detectChanges();
      await fixture.whenStable();
      return [...document.querySelectorAll('.vl-menu-item')].map((b) => b.textContent?.trim());
    };
    const list: HTMLElement = fixture.nativeElement.querySelector('app-tree [role=tree]');
    expect(await rightClick(list)).toEqual([]);
    const row: HTMLElement = fixture.nativeElement.querySelector('app-tree [role=treeitem]');
    expect(await rightClick(row)).toContain('Rename');
    // Closed as a click elsewhere or Escape closes it.
    fixture.debugElement.query(By.directive(CdkContextMenuTrigger)).injector.get(CdkContextMenuTrigger).close();
    fixture.detectChanges();
    await fixture.whenStable();
    expect(document.querySelectorAll('.vl-menu-item')).toHaveLength(0);
    expect(await rightClick(list)).toEqual([]);
  });

  it('leaves Ctrl+S and Ctrl+Enter to the page without an active tab', async () => {
    const { press } = await setUp();
    expect([press('s', 'KeyS'), press('Enter', 'Enter')]).toEqual([false, false]);
  });

  it('takes Ctrl+S and Ctrl+Enter for the active tab; a scratch tab saves nothing', async () => {
    const { tabs, runs, posted, press } = await setUp();
    const send = vi.spyOn(runs, 'send');
    const id = tabs.newScratch();
    expect([press('s', 'KeyS'), press('Enter', 'Enter')]).toEqual([true, true]);
    expect(send).toHaveBeenCalledWith(id);
    expect(posted).not.toContain('collection_item_store');
  });

  it('leaves the keys to an open dialog', async () => {
    const { tabs, runs, press } = await setUp();
    const send = vi.spyOn(runs, 'send');
    tabs.newScratch();
    const ref = TestBed.inject(Dialog).open(NothingComponent);
    expect(press('Enter', 'Enter')).toBe(false);
    expect(send).not.toHaveBeenCalled();
    ref.close();
  });

  it('lets the page go at once without unsaved tabs, and asks with them', async () => {
    const { fixture, tabs, ask } = await setUp();
    const workbench = fixture.componentInstance;
    expect(await workbench.canLeave()).toBe(true);
    expect(ask).not.toHaveBeenCalled();
    tabs.setTab(-9, {});
    vi.spyOn(tabs, 'unsavedTabs').mockReturnValue([{ id: 3, draft: { name: 'Login' } as never, original: '', saving: false }]);
    expect(await workbench.canLeave()).toBe(false);
    expect(ask).toHaveBeenCalledWith(
      expect.objectContaining({ title: 'Leave without saving?', message: '"Login" has changes that are not saved.' }),
    );
    const unload = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(unload);
    expect(unload.defaultPrevented).toBe(true);
  });
});
