import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { type Type, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { ApiService } from '../../core/api/api.service';
import { DialogService } from '../../core/dialog/dialog.service';
import { AuthService } from '../../core/session/auth.service';
import { ToastService } from '../../core/toast/toast.service';
import { FakeApi } from '../../../testing/fake-api';
import type { MockInfo, PullComparison } from './collection-tools-types';
import { ForkDialogComponent } from './fork-dialog';
import { MockDialogComponent, type MockDialogData } from './mock-dialog';
import { PullDialogComponent, type PullDialogData } from './pull-dialog';

function open<T>(component: Type<T>, data: unknown, answers: boolean[] = []) {
  const api = new FakeApi();
  const ref = { close: vi.fn() };
  const dialogs = { ask: vi.fn(async () => answers.shift() ?? false) };
  const token = signal<string | null>('t');
  TestBed.configureTestingModule({
    providers: [
      { provide: ApiService, useValue: api },
      { provide: DIALOG_DATA, useValue: data },
      { provide: DialogRef, useValue: ref },
      { provide: DialogService, useValue: dialogs },
      { provide: AuthService, useValue: { token: () => token(), tokenSignal: token } },
    ],
  });
  const fixture = TestBed.createComponent(component);
  fixture.detectChanges();
  const el = fixture.nativeElement as HTMLElement;
  // Text nodes joined by one space, as a reader would take them in.
  const text = () => {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const parts: string[] = [];
    while (walker.nextNode()) parts.push(walker.currentNode.textContent!.replace(/\s+/g, ' ').trim());
    return parts.filter(Boolean).join(' ');
  };
  const button = (label: string) =>
    [...el.querySelectorAll('button')].find((b) => b.textContent!.replace(/\s+/g, ' ').trim() === label) ?? null;
  const labelled = <E extends HTMLElement>(label: string) => el.querySelector<E>(`[aria-label="${label}"]`);
  const toasts = () =>
    TestBed.inject(ToastService)
      .toasts()
      .map((t) => `${t.kind}: ${t.text}`);
  const settle = async () => {
    await fixture.whenStable();
    fixture.detectChanges();
  };
  const refresh = () => fixture.detectChanges();
  return { api, ref, dialogs, fixture, el, text, button, labelled, toasts, settle, refresh };
}

const mock = (change: Partial<NonNullable<MockInfo['mock']>> = {}): MockInfo => ({
  mock: { url: 'http://127.0.0.1:8090/m/abc', enabled: true, calls: 1, last_called_at: '5 Mar 2026, 10:42', delay_ms: 200, ...change },
  routes: [
    { id: 1, method: 'GET', path: '/orders', name: 'List orders', examples: 1 },
    { id: 2, method: 'POST', path: '/orders', name: 'Create order', examples: 0 },
  ],
});

describe('mock dialog', () => {
  const data = (canEdit: boolean): MockDialogData => ({
    collectionId: 4,
    name: 'Shop',
    workspaceId: 5,
    canEdit,
    environmentCreated: vi.fn(),
  });

  it('shows the mock, sends the delay held to its range, and shows the reply as the new state', () => {
    const t = open(MockDialogComponent, data(true));
    expect(t.text()).toContain('Loading…');
    expect(t.api.answer('mock_data', mock())).toEqual({ collection_id: 4 });
    t.refresh();
    expect(t.text()).toContain('On 1 call · last 5 Mar 2026, 10:42');
    expect(t.text()).toContain('GET /orders List orders 1 example POST /orders Create order no example');
    expect(t.labelled<HTMLInputElement>('Mock delay')!.value).toBe('200');

    const delay = t.labelled<HTMLInputElement>('Mock delay')!;
    delay.value = '3500';
    delay.dispatchEvent(new Event('input'));
    t.button('Turn off')!.click();
    t.refresh();
    expect(t.button('Save delay')!.disabled).toBe(true);
    expect(t.api.answer('mock_store', mock({ enabled: false, delay_ms: 3000, calls: 2 }), 'Mock server turned off.')).toEqual({
      collection_id: 4,
      enabled: false,
      delay_ms: 3000,
    });
    t.refresh();
    expect(t.text()).toContain('Off 2 calls');
    expect(t.button('Turn on')).not.toBeNull();
    expect(t.labelled<HTMLInputElement>('Mock delay')!.value).toBe('3000');
    expect(t.toasts()).toEqual(['ok: Mock server turned off.']);
  });

  it('returns to the creation view after the mock is deleted', async () => {
    const t = open(MockDialogComponent, data(true), [true]);
    t.api.answer('mock_data', mock());
    t.refresh();
    t.button('Delete mock')!.click();
    await t.settle();
    expect(t.dialogs.ask).toHaveBeenCalledWith({
      title: 'Delete the mock server?',
      message: 'The link stops working. A new mock gets a new link.',
      confirmText: 'Delete mock',
      danger: true,
    });
    t.api.answer('mock_delete', { mock: null, routes: mock().routes }, 'Mock server deleted.');
    t.refresh();
    expect(t.button('Create mock server')).not.toBeNull();
    t.button('Create mock server')!.click();
    t.refresh();
    expect(t.button('Creating…')!.disabled).toBe(true);
    expect(t.api.fail('mock_store', 403, { message: 'Only editors can do that.' })).toEqual({
      collection_id: 4,
      enabled: true,
      delay_ms: 0,
    });
    t.refresh();
    expect(t.toasts()).toEqual(['ok: Mock server deleted.', 'error: Only editors can do that.']);
    expect(t.button('Create mock server')!.disabled).toBe(false);
  });

  it('tells a viewer to ask an editor, and lists a collection without requests', () => {
    const t = open(MockDialogComponent, data(false));
    t.api.answer('mock_data', { mock: null, routes: [] });
    t.refresh();
    expect(t.text()).toContain('Ask an editor to create one.');
    expect(t.text()).toContain('This collection has no requests yet.');
    expect(t.button('Create mock server')).toBeNull();
  });

  it('makes an environment with the mock URL as baseUrl', () => {
    const d = data(true);
    const t = open(MockDialogComponent, { ...d, name: 'n'.repeat(98) });
    t.api.answer('mock_data', mock());
    t.refresh();
    t.button('Use as environment')!.click();
    const body = t.api.answer('environment_store', { id: 9, name: `${'n'.repeat(98)} m`, variables: [] });
    expect(body).toEqual({
      workspace_id: 5,
      name: `${'n'.repeat(98)} m`,
      variables: [{ key: 'baseUrl', value: 'http://127.0.0.1:8090/m/abc', type: 'default', enabled: true, description: 'Mock server URL' }],
    });
    expect(t.toasts()).toEqual([`ok: Environment "${'n'.repeat(98)} m" created. Pick it to send requests to the mock.`]);
  });
});

describe('pull dialog', () => {
  const data = (): PullDialogData => ({ collectionId: 4, name: 'Shop (fork)', pulled: vi.fn() });
  const comparison = (diff: Partial<PullComparison['diff']>, source: Partial<PullComparison['source']> = {}): PullComparison => ({
    source: { name: 'Shop', workspace: 'Team', updated_at: '5 Mar 2026', ...source },
    diff: { added: [], changed: [], removed: [], collection: false, unchanged: 2, ...diff },
  });

  it('lists the groups, updates the copy and closes', () => {
    const d = data();
    const t = open(PullDialogComponent, d);
    expect(t.text()).toContain('Comparing with the original…');
    t.api.answer('collection_pull_data', comparison({ added: ['GET /new'], removed: ['Old folder'] }, { access: 'public' }));
    t.refresh();
    const text = t.text();
    expect(text).toContain('Original: Shop in Team · last changed 5 Mar 2026');
    expect(text).toContain('You get the published version.');
    expect(text).toContain('New in the original (1) GET /new Removed from the original (1) Old folder 2 unchanged.');
    expect(text).not.toContain('Changed (');
    t.button('Update my copy')!.click();
    t.refresh();
    expect(t.button('Updating…')!.disabled).toBe(true);
    t.api.answer('collection_pull', null, 'Your copy now matches the original.');
    expect(d.pulled).toHaveBeenCalled();
    expect(t.ref.close).toHaveBeenCalled();
    expect(t.toasts()).toEqual(['ok: Your copy now matches the original.']);
  });

  it('offers an update when only the collection differs, and none when nothing does or loading failed', () => {
    const only = open(PullDialogComponent, data());
    only.api.answer('collection_pull_data', comparison({ collection: true }));
    only.refresh();
    expect(only.text()).toContain("The collection's description, authorization or scripts also changed.");
    expect(only.button('Update my copy')).not.toBeNull();
    TestBed.resetTestingModule();

    const same = open(PullDialogComponent, data());
    same.api.answer('collection_pull_data', comparison({}));
    same.refresh();
    expect(same.text()).toContain('Your copy already matches the original.');
    expect(same.button('Update my copy')).toBeNull();
    TestBed.resetTestingModule();

    const failed = open(PullDialogComponent, data());
    failed.api.fail('collection_pull_data', 403, { message: 'You no longer have access to the original.' });
    failed.refresh();
    expect(failed.el.querySelector('[role="alert"]')!.textContent!.trim()).toBe('You no longer have access to the original.');
    expect(failed.button('Update my copy')).toBeNull();
  });
});

describe('fork dialog', () => {
  const workspaces = [
    { id: 1, name: 'Team', description: null, type: 'team', role: 'editor', owner_name: 'A', members_count: 2 },
    { id: 2, name: 'Mine', description: null, type: 'personal', role: 'owner', owner_name: 'A', members_count: 1 },
    { id: 3, name: 'Read', description: null, type: 'team', role: 'viewer', owner_name: 'B', members_count: 3 },
  ];

  it('picks the personal workspace, sends the trimmed name and closes with the reply', () => {
    const t = open(ForkDialogComponent, { collectionId: 4, name: 'Shop' });
    t.api.answer('workspace_list', workspaces);
    t.refresh();
    const select = t.labelled<HTMLSelectElement>('Target workspace')!;
    expect([...select.options].map((o) => `${o.textContent!.trim()}${o.selected ? '*' : ''}`)).toEqual(['Team', 'Mine (personal)*']);
    const name = t.labelled<HTMLInputElement>('Fork name')!;
    expect(name.value).toBe('Shop (fork)');
    name.value = '   ';
    name.dispatchEvent(new Event('input'));
    t.refresh();
    expect(t.button('Fork')!.disabled).toBe(true);
    name.value = '  My shop ';
    name.dispatchEvent(new Event('input'));
    select.value = '1';
    select.dispatchEvent(new Event('change'));
    t.refresh();
    t.button('Fork')!.click();
    t.refresh();
    expect(t.button('Forking…')!.disabled).toBe(true);
    expect(t.api.answer('collection_fork', { id: 20, workspace_id: 1 })).toEqual({ collection_id: 4, workspace_id: 1, name: 'My shop' });
    expect(t.ref.close).toHaveBeenCalledWith({ id: 20, workspace_id: 1 });
    expect(t.toasts()).toEqual(['ok: Forked.']);
  });

  it('forks a published collection by its token, and explains when there is no target', () => {
    const t = open(ForkDialogComponent, { token: 'pub-1', name: 'Docs API' });
    expect(t.text()).toContain('Secrets hidden on the public page stay hidden in the copy.');
    t.api.answer('workspace_list', [workspaces[2]]);
    t.refresh();
    expect(t.text()).toContain('You need a workspace where you are an editor. Your personal workspace works too.');
    expect(t.button('Fork')!.disabled).toBe(true);
    TestBed.resetTestingModule();

    const u = open(ForkDialogComponent, { token: 'pub-1', name: 'Docs API' });
    u.api.answer('workspace_list', workspaces);
    u.refresh();
    u.el.querySelector('form')!.dispatchEvent(new Event('submit'));
    expect(u.api.fail('collection_fork', 422, { message: 'The name is taken.' })).toEqual({
      token: 'pub-1',
      workspace_id: 2,
      name: 'Docs API (fork)',
    });
    u.refresh();
    expect(u.toasts()).toEqual(['error: The name is taken.']);
    expect(u.ref.close).not.toHaveBeenCalled();
    expect(u.button('Fork')!.disabled).toBe(false);
  });
});
