import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, type TestRequest, provideHttpClientTesting } from '@angular/common/http/testing';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { Subject } from 'rxjs';
import { RealtimeService } from '../../core/realtime/realtime.service';
import type { ChangeEvent, PresenceMember } from '../../core/realtime/realtime-types';
import { APP_SETTINGS } from '../../core/settings';
import { ToastService } from '../../core/toast/toast.service';
import { ListAhead } from '../../workbench/collections-tree/list-ahead';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { WorkspaceDetail } from '../../core/workspace/workspace-types';
import { OpenWorkspace } from './open-workspace';

const API = 'http://api.test/api';
const ME = { id: 1, name: 'Ada', email: 'ada@example.com', is_super_admin: false };

const detail = (role: string): WorkspaceDetail => ({
  workspace: { id: 5, name: 'Core', description: null, type: 'team' },
  my_role: role,
  members: [
    { user_id: 1, name: 'Ada', email: 'ada@example.com', role, joined_at: '2026-03-01T09:30:00Z' },
    { user_id: 2, name: 'Grace', email: 'grace@example.com', role: 'owner', joined_at: '2026-03-01T09:30:00Z' },
  ],
  invites: [],
});

/** The page opened on workspace 5, its detail answered; `withWorkbench` when the page shows the workbench. */
function setUp(withWorkbench = false) {
  localStorage.setItem('vl_token', 'tok');
  localStorage.setItem('vl_user', JSON.stringify(ME));
  const changes = new Subject<ChangeEvent>();
  const online = signal<PresenceMember[]>([]);
  const realtime = { changes, online, state: signal('off'), join: vi.fn(), leave: vi.fn() };
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: APP_SETTINGS, useValue: { apiUrl: API, reverb: { key: '' } } },
      { provide: RealtimeService, useValue: realtime },
      OpenWorkspace,
      ListAhead,
    ],
  });
  const navigate = vi.spyOn(TestBed.inject(Router), 'navigateByUrl').mockResolvedValue(true);
  const ws = TestBed.inject(OpenWorkspace);
  const http = TestBed.inject(HttpTestingController);
  const toasts = TestBed.inject(ToastService);
  const texts = () => toasts.toasts().map((t) => `${t.kind}: ${t.text}`);
  const answerDetail = (role: string) => http.expectOne(`${API}/workspace_data`).flush({ data: detail(role) });
  TestBed.inject(ListAhead).want(withWorkbench);
  ws.open(5);
  answerDetail('admin');
  return { ws, http, realtime, changes, online, navigate, texts, answerDetail };
}

const event = (fields: Partial<ChangeEvent>): ChangeEvent => ({ kind: 'member', action: 'role', workspaceId: 5, ...fields });

describe('OpenWorkspace', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it('a loaded detail is remembered, joins the channel and gives the rights', () => {
    const { ws, realtime, online } = setUp();
    expect(localStorage.getItem('vl_last_workspace')).toBe('5');
    expect(realtime.join).toHaveBeenCalledWith(5);
    expect([ws.role(), ws.canWrite(), ws.canManage(), ws.isOwner(), ws.isTeam()]).toEqual(['admin', true, true, false, true]);
    expect(ws.others().map((m) => m.name)).toEqual(['Grace']);
    online.set([
      { id: 1, name: 'Ada', role: 'admin' },
      { id: 2, name: 'Grace', role: 'owner' },
    ]);
    expect(ws.onlineOthers().map((m) => m.name)).toEqual(['Grace']);
  });

  it('a detail that fails to load forgets the workspace and returns to the list', () => {
    const { ws, http, navigate, texts } = setUp();
    ws.load();
    http.expectOne(`${API}/workspace_data`).flush({ message: 'Workspace not found.' }, { status: 404, statusText: 'Not Found' });
    expect(localStorage.getItem('vl_last_workspace')).toBeNull();
    expect(texts()).toEqual(['error: Workspace not found.']);
    expect(navigate).toHaveBeenCalledWith('/workspaces');
  });

  describe('live changes', () => {
    const cases: { name: string; e: Partial<ChangeEvent>; toasts: string[]; exits: boolean; reloads: boolean }[] = [
      {
        name: 'the workspace deleted',
        e: { kind: 'workspace', action: 'deleted', by: { name: 'Grace' } },
        toasts: ['ok: Grace deleted this workspace.'],
        exits: true,
        reloads: false,
      },
      {
        name: 'me removed by someone unnamed',
        e: { action: 'removed', user_id: 1 },
        toasts: ['ok: Someone removed you from this workspace.'],
        exits: true,
        reloads: false,
      },
      {
        name: 'my role changed',
        e: { action: 'role', user_id: 1, role: 'editor', by: { name: 'Grace' } },
        toasts: ['ok: Grace changed your role to editor.'],
        exits: false,
        reloads: true,
      },
      { name: 'another member removed', e: { action: 'removed', user_id: 9 }, toasts: [], exits: false, reloads: true },
      { name: 'the workspace renamed', e: { kind: 'workspace', action: 'updated', name: 'New' }, toasts: [], exits: false, reloads: true },
      { name: 'an item change', e: { kind: 'item', action: 'updated', id: 42 }, toasts: [], exits: false, reloads: false },
      { name: 'another workspace', e: { kind: 'workspace', action: 'deleted', workspaceId: 6 }, toasts: [], exits: false, reloads: false },
    ];
    for (const c of cases) {
      it(c.name, () => {
        const { http, changes, navigate, texts } = setUp();
        changes.next(event(c.e));
        expect(texts()).toEqual(c.toasts);
        expect(navigate.mock.calls.some(([url]) => url === '/workspaces')).toBe(c.exits);
        if (c.exits) {
          expect(localStorage.getItem('vl_last_workspace')).toBeNull();
          http.expectOne(`${API}/workspace_list`);
        }
        expect(http.match(`${API}/workspace_data`).length).toBe(c.reloads ? 1 : 0);
      });
    }
  });

  describe('the route id', () => {
    for (const bad of [NaN, 0, -3, 1.5]) {
      it(`refuses ${bad} before any call and returns to the list`, () => {
        const { ws, http, navigate, texts } = setUp();
        ws.open(bad);
        http.expectNone(`${API}/workspace_data`);
        expect(texts()).toEqual(['error: This workspace link is not valid.']);
        expect(navigate).toHaveBeenCalledWith('/workspaces');
        expect(ws.exiting).toBe(true);
      });
    }
  });

  it("tells a refill after a teammate's change from one after the page's own action", () => {
    const { ws, http, changes, answerDetail } = setUp();
    changes.next(event({ kind: 'workspace', action: 'updated' }));
    answerDetail('admin');
    expect(ws.refillFromChange()).toBe(true);
    ws.run(TestBed.inject(WorkspaceService).leave(5), () => 'done');
    http.expectOne(`${API}/workspace_member_leave`).flush({ data: null });
    answerDetail('admin');
    expect(ws.refillFromChange()).toBe(false);
  });

  describe('panel actions', () => {
    it('success: busy while running, the reply-made toast, then a reload', () => {
      const { ws, http, texts, answerDetail } = setUp();
      const done = vi.fn();
      ws.run(TestBed.inject(WorkspaceService).leave(5), (r) => r.message ?? 'Done.', done);
      expect(ws.busy()).toBe(true);
      ws.run(TestBed.inject(WorkspaceService).remove(5), () => 'second');
      http.expectOne(`${API}/workspace_member_leave`).flush({ data: null, message: 'Bye.' });
      expect(http.match(`${API}/workspace_delete`)).toEqual([]);
      expect([ws.busy(), texts(), done.mock.calls.length]).toEqual([false, ['ok: Bye.'], 1]);
      answerDetail('admin');
    });

    it('failure: the error toast, then a reload that restores the stored state', () => {
      const { ws, http, texts, answerDetail } = setUp();
      ws.run(TestBed.inject(WorkspaceService).changeRole(5, 2, 'viewer'), () => 'never');
      http
        .expectOne(`${API}/workspace_member_role`)
        .flush({ message: 'Only the owner can do that.' }, { status: 403, statusText: 'Forbidden' });
      expect([ws.busy(), texts()]).toEqual([false, ['error: Only the owner can do that.']]);
      answerDetail('admin');
    });

    it('leaving: success exits, failure only tells why', () => {
      const { ws, http, navigate, texts } = setUp();
      const service = TestBed.inject(WorkspaceService);
      ws.runExit(service.leave(5), 'You left the workspace.');
      http
        .expectOne(`${API}/workspace_member_leave`)
        .flush({ message: 'The owner cannot leave.' }, { status: 403, statusText: 'Forbidden' });
      expect(texts()).toEqual(['error: The owner cannot leave.']);
      expect(http.match(`${API}/workspace_data`)).toEqual([]);
      ws.runExit(service.leave(5), 'You left the workspace.');
      http.expectOne(`${API}/workspace_member_leave`).flush({ data: null });
      expect(texts()).toEqual(['error: The owner cannot leave.', 'ok: You left the workspace.']);
      expect(navigate).toHaveBeenCalledWith('/workspaces');
    });
  });

  const noReply = (req: TestRequest) => req.error(new ProgressEvent('error'), { status: 0 });

  describe('the collection list asked for beside the detail', () => {
    const lists = (http: HttpTestingController) => http.match(`${API}/collection_list`).map((r) => r.request.body);

    it('goes out with a load while no detail is shown, not with the loads after it', () => {
      const { ws, http, answerDetail } = setUp(true);
      expect(lists(http)).toEqual(['{"workspace_id":5}']);
      ws.load();
      answerDetail('admin');
      ws.open(6);
      expect(lists(http)).toEqual(['{"workspace_id":6}']);
    });

    it('is not asked for while the page shows another section', () => {
      const { ws, http } = setUp(false);
      ws.open(6);
      expect(lists(http)).toEqual([]);
    });

    it('goes out again with each load on its own after a first load without reply', () => {
      vi.useFakeTimers();
      try {
        const { ws, http } = setUp(true);
        lists(http);
        ws.open(6);
        noReply(http.expectOne(`${API}/workspace_data`));
        noReply(http.expectOne(`${API}/collection_list`));
        vi.advanceTimersByTime(2000);
        http.expectOne(`${API}/workspace_data`);
        expect(lists(http)).toEqual(['{"workspace_id":6}']);
      } finally {
        vi.useRealTimers();
      }
    });
  });

  describe('a lost connection', () => {
    const CANNOT_REACH = 'error: Cannot reach the server. Check your connection and try again.';

    it('a reload without reply keeps the page, the workspace and the forms, and says so once', () => {
      const { ws, http, navigate, texts } = setUp();
      const refills = ws.refills();
      ws.load();
      noReply(http.expectOne(`${API}/workspace_data`));
      ws.load();
      noReply(http.expectOne(`${API}/workspace_data`));
      expect(texts()).toEqual([CANNOT_REACH]);
      expect(navigate).not.toHaveBeenCalled();
      expect(localStorage.getItem('vl_last_workspace')).toBe('5');
      expect([ws.detail()?.workspace.name, ws.loading(), ws.refills()]).toEqual(['Core', false, refills]);
    });

    const returns: { name: string; back: (realtime: ReturnType<typeof setUp>['realtime']) => void }[] = [
      { name: 'the browser is online again', back: () => window.dispatchEvent(new Event('online')) },
      { name: 'the live connection is back', back: (realtime) => realtime.state.set('connected') },
    ];
    for (const c of returns) {
      it(`loads again when ${c.name}, keeping what the forms hold`, () => {
        const { ws, http, realtime, texts, answerDetail } = setUp();
        const refills = ws.refills();
        realtime.state.set('unavailable');
        TestBed.tick();
        ws.load();
        noReply(http.expectOne(`${API}/workspace_data`));
        c.back(realtime);
        TestBed.tick();
        answerDetail('editor');
        expect([ws.role(), ws.refills(), texts()]).toEqual(['editor', refills, [CANNOT_REACH]]);
        // Once loaded, the connection coming and going asks for nothing more.
        c.back(realtime);
        TestBed.tick();
        http.expectNone(`${API}/workspace_data`);
        ws.load();
        answerDetail('editor');
        expect(ws.refills()).toBe(refills + 1);
      });
    }

    it('the first load without reply waits on the page for the connection', () => {
      const { ws, http, navigate } = setUp();
      ws.open(6);
      noReply(http.expectOne(`${API}/workspace_data`));
      expect([ws.detail(), ws.waiting(), navigate.mock.calls.length]).toEqual([null, true, 0]);
    });

    it('a first load without reply tries again on its own, ever less often, and shows the workspace once it answers', () => {
      vi.useFakeTimers();
      try {
        const { ws, http, answerDetail } = setUp();
        const told = vi.spyOn(TestBed.inject(ToastService), 'error');
        const refills = ws.refills();
        ws.open(6);
        noReply(http.expectOne(`${API}/workspace_data`));
        for (const wait of [2000, 4000, 8000, 16000, 30000, 30000]) {
          vi.advanceTimersByTime(wait - 1);
          http.expectNone(`${API}/workspace_data`);
          vi.advanceTimersByTime(1);
          noReply(http.expectOne(`${API}/workspace_data`));
        }
        vi.advanceTimersByTime(30000);
        answerDetail('editor');
        expect([ws.detail()?.workspace.name, ws.waiting(), ws.refills(), told.mock.calls]).toEqual([
          'Core',
          false,
          refills + 1,
          [[CANNOT_REACH.replace('error: ', '')]],
        ]);
        vi.advanceTimersByTime(60000);
        http.expectNone(`${API}/workspace_data`);
      } finally {
        vi.useRealTimers();
      }
    });

    it('a panel action without reply is told once, and its reload keeps the forms', () => {
      const { ws, http, navigate, texts } = setUp();
      const refills = ws.refills();
      ws.run(TestBed.inject(WorkspaceService).changeRole(5, 2, 'viewer'), () => 'never');
      noReply(http.expectOne(`${API}/workspace_member_role`));
      noReply(http.expectOne(`${API}/workspace_data`));
      expect([texts(), navigate.mock.calls.length]).toEqual([[CANNOT_REACH], 0]);
      window.dispatchEvent(new Event('online'));
      http.expectOne(`${API}/workspace_data`).flush({ data: detail('admin') });
      expect(ws.refills()).toBe(refills);
    });
  });

  it('the reload after a refused action does not repeat the same error, and still leaves on its own failure', () => {
    const { ws, http, navigate, texts } = setUp();
    ws.run(TestBed.inject(WorkspaceService).changeRole(5, 2, 'viewer'), () => 'never');
    http.expectOne(`${API}/workspace_member_role`).flush('', { status: 500, statusText: 'Error' });
    http.expectOne(`${API}/workspace_data`).flush('', { status: 500, statusText: 'Error' });
    expect(texts()).toEqual(['error: Something went wrong. Please try again.']);
    expect(navigate).toHaveBeenCalledWith('/workspaces');
    expect(localStorage.getItem('vl_last_workspace')).toBeNull();
  });
});
