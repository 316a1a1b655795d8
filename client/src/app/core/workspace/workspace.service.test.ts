import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import type { Observable } from 'rxjs';
import { AuthService } from '../session/auth.service';
import { APP_SETTINGS } from '../settings';
import { WorkspaceService } from './workspace.service';
import type { WorkspaceSummary } from './workspace-types';

const API = 'http://api.test/api';
const ADA = { id: 1, name: 'Ada', email: 'ada@example.com', is_super_admin: false };
const row = (id: number, name: string): WorkspaceSummary => ({
  id,
  name,
  description: null,
  type: 'team',
  role: 'owner',
  owner_name: 'Ada',
  members_count: 1,
});

function setUp(): { service: WorkspaceService; http: HttpTestingController; auth: AuthService } {
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: APP_SETTINGS, useValue: { apiUrl: API, reverb: { key: '' } } },
    ],
  });
  return { service: TestBed.inject(WorkspaceService), http: TestBed.inject(HttpTestingController), auth: TestBed.inject(AuthService) };
}

describe('WorkspaceService', () => {
  beforeEach(() => localStorage.clear());

  describe('remembered workspace', () => {
    const cases: { name: string; stored: string | null; want: number | null }[] = [
      { name: 'nothing stored', stored: null, want: null },
      { name: '12', stored: '12', want: 12 },
      { name: '0', stored: '0', want: null },
      { name: '-3', stored: '-3', want: null },
      { name: 'letters', stored: 'abc', want: null },
      { name: 'empty text', stored: '', want: null },
    ];
    for (const c of cases) {
      it(c.name, () => {
        if (c.stored !== null) localStorage.setItem('vl_last_workspace', c.stored);
        expect(setUp().service.lastUsed()).toBe(c.want);
      });
    }

    it('remember stores the decimal text, and null or 0 forget it', () => {
      const { service } = setUp();
      service.remember(12);
      expect(localStorage.getItem('vl_last_workspace')).toBe('12');
      service.remember(0);
      expect(localStorage.getItem('vl_last_workspace')).toBeNull();
      service.remember(7);
      service.remember(null);
      expect(localStorage.getItem('vl_last_workspace')).toBeNull();
    });

    it('storage that refuses access answers null and ignores writes', () => {
      const { service } = setUp();
      const get = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
        throw new Error('denied');
      });
      const set = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new Error('denied');
      });
      expect(service.lastUsed()).toBeNull();
      expect(() => service.remember(3)).not.toThrow();
      get.mockRestore();
      set.mockRestore();
    });
  });

  describe('actions and their bodies', () => {
    const cases: { name: string; call: (s: WorkspaceService) => Observable<unknown>; action: string; body: object }[] = [
      { name: 'refresh', call: (s) => s.refresh(), action: 'workspace_list', body: {} },
      { name: 'detail', call: (s) => s.detail(4), action: 'workspace_data', body: { id: 4 } },
      {
        name: 'create',
        call: (s) => s.save({ name: '  Team ', description: '' }),
        action: 'workspace_store',
        body: { name: '  Team ', description: '' },
      },
      {
        name: 'update',
        call: (s) => s.save({ id: 4, name: 'T', description: 'd' }),
        action: 'workspace_store',
        body: { id: 4, name: 'T', description: 'd' },
      },
      { name: 'remove', call: (s) => s.remove(4), action: 'workspace_delete', body: { id: 4 } },
      {
        name: 'changeRole',
        call: (s) => s.changeRole(4, 9, 'viewer'),
        action: 'workspace_member_role',
        body: { workspace_id: 4, user_id: 9, role: 'viewer' },
      },
      { name: 'removeMember', call: (s) => s.removeMember(4, 9), action: 'workspace_member_remove', body: { workspace_id: 4, user_id: 9 } },
      { name: 'leave', call: (s) => s.leave(4), action: 'workspace_member_leave', body: { workspace_id: 4 } },
      { name: 'transfer', call: (s) => s.transfer(4, 9), action: 'workspace_member_transfer', body: { workspace_id: 4, user_id: 9 } },
      {
        name: 'invite, addresses as typed',
        call: (s) => s.invite(4, ' a@x.io,b@x.io ', 'editor'),
        action: 'workspace_invite_store',
        body: { workspace_id: 4, emails: ' a@x.io,b@x.io ', role: 'editor' },
      },
      { name: 'revokeInvite', call: (s) => s.revokeInvite(8), action: 'workspace_invite_revoke', body: { id: 8 } },
      { name: 'inviteDetails', call: (s) => s.inviteDetails('tok'), action: 'workspace_invite_data', body: { token: 'tok' } },
      { name: 'acceptInvite', call: (s) => s.acceptInvite('tok'), action: 'workspace_invite_accept', body: { token: 'tok' } },
    ];
    for (const c of cases) {
      it(c.name, () => {
        const { service, http } = setUp();
        c.call(service).subscribe();
        const req = http.expectOne(`${API}/${c.action}`);
        expect(req.request.method).toBe('POST');
        expect(JSON.parse(req.request.body as string)).toEqual(c.body);
        req.flush({ data: [] });
        http.verify();
      });
    }
  });

  describe('the list', () => {
    it('takes the rows of a refresh in the backend order and keeps them on a failure', () => {
      const { service, http } = setUp();
      service.refresh().subscribe();
      http.expectOne(`${API}/workspace_list`).flush({ data: [row(3, 'Zed'), row(1, 'Alpha')] });
      expect(service.workspaces().map((w) => w.name)).toEqual(['Zed', 'Alpha']);
      service.refresh().subscribe({ error: () => undefined });
      http.expectOne(`${API}/workspace_list`).flush({ message: 'down' }, { status: 503, statusText: 'Unavailable' });
      expect(service.workspaces().map((w) => w.name)).toEqual(['Zed', 'Alpha']);
    });

    it('an older refresh answering last does not replace the newer answer', () => {
      const { service, http } = setUp();
      service.refresh().subscribe();
      service.refresh().subscribe();
      const [older, newer] = http.match(`${API}/workspace_list`);
      newer.flush({ data: [row(2, 'New')] });
      older.flush({ data: [row(1, 'Old')] });
      expect(service.workspaces().map((w) => w.name)).toEqual(['New']);
    });

    it('is empty for another session until that session refreshes it', () => {
      localStorage.setItem('vl_token', 'one');
      const { service, http, auth } = setUp();
      service.refresh().subscribe();
      http.expectOne(`${API}/workspace_list`).flush({ data: [row(1, 'Ada only')] });
      auth.clearSession();
      expect(service.workspaces()).toEqual([]);
      auth.setSession('two', { ...ADA, id: 2 });
      expect(service.workspaces()).toEqual([]);
      service.refresh().subscribe();
      http.expectOne(`${API}/workspace_list`).flush({ data: [row(5, 'Grace')] });
      expect(service.workspaces().map((w) => w.name)).toEqual(['Grace']);
    });
  });
});
