import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { DialogService } from '../core/dialog/dialog.service';
import type { ConfirmOptions } from '../core/dialog/dialog-types';
import { APP_SETTINGS } from '../core/settings';
import { AdminComponent } from './admin';
import { mailLink, pageCount, platformsText, statCards, userCount } from './admin-labels';
import type { AdminUserRow, SiteData } from './admin-types';

const API = 'http://api.test/api';

function user(id: number, over: Partial<AdminUserRow> = {}): AdminUserRow {
  return {
    id,
    name: `User ${id}`,
    email: `u${id}@example.com`,
    is_super_admin: false,
    email_verified_at: '2026-03-01T09:00:00Z',
    plan_name: null,
    workspaces_count: 1,
    last_login_at: null,
    created_at: '2026-03-01T09:00:00Z',
    is_active: true,
    ...over,
  };
}

const SITE: SiteData = {
  days: 30,
  visits: 12,
  waitlist_total: 2,
  contacts_open: 1,
  top_pages: [{ path: '/', visits: 9 }],
  referrers: [],
  contacts: [
    {
      id: 5,
      name: '<b>Eve</b>',
      email: 'eve@example.com',
      company: '',
      topic: 'sales',
      message: '<img src=x onerror="alert(1)">\nsecond line',
      created_at: '2026-03-01T09:00:00Z',
      handled_at: null,
    },
  ],
  waitlist: [{ id: 1, email: 'w@example.com', platforms: [], source: null, created_at: '2026-03-01T09:00:00Z' }],
};

describe('admin labels', () => {
  it('pages, counts and platforms', () => {
    expect([pageCount(45, 20), pageCount(40, 20), pageCount(0, 20), pageCount(1, 20)]).toEqual([3, 2, 1, 1]);
    expect([userCount(1), userCount(0), userCount(2)]).toEqual(['1 user', '0 users', '2 users']);
    expect([platformsText(undefined), platformsText([]), platformsText(['windows', 'linux'])]).toEqual(['Any', 'Any', 'windows, linux']);
    expect(mailLink('a+b@example.com?cc=x@evil.example')).toBe('mailto:a%2Bb@example.com%3Fcc%3Dx@evil.example');
  });

  it('cards in their fixed order, none before the counters load', () => {
    expect(statCards(null)).toEqual([]);
    const cards = statCards({ users: 6, verified_users: 5, signups_today: 4, team_workspaces: 3, pending_invites: 2, blocked_users: 1 });
    expect(cards.map((c) => `${c.label}=${c.value}`)).toEqual([
      'Users=6',
      'Verified=5',
      'Signed up today=4',
      'Team workspaces=3',
      'Pending invites=2',
      'Blocked=1',
    ]);
  });
});

describe('AdminComponent', () => {
  let asked: ConfirmOptions[];
  let answer: boolean;

  function open() {
    asked = [];
    answer = true;
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        { provide: APP_SETTINGS, useValue: { apiUrl: API } },
        {
          provide: DialogService,
          useValue: {
            ask: (o: ConfirmOptions) => {
              asked.push(o);
              return Promise.resolve(answer);
            },
          },
        },
      ],
    });
    const fixture = TestBed.createComponent(AdminComponent);
    fixture.detectChanges();
    const http = TestBed.inject(HttpTestingController);
    const root = fixture.nativeElement as HTMLElement;
    const reply = (action: string, data: unknown, message?: string) => {
      const req = http.expectOne(`${API}/${action}`);
      const body = JSON.parse(req.request.body as string) as unknown;
      req.flush(JSON.stringify({ data, message }));
      fixture.detectChanges();
      return body;
    };
    const text = (selector: string) => root.querySelector(selector)!.textContent!.replace(/\s+/g, ' ').trim();
    const button = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent!.trim() === label)!;
    return { fixture, http, root, reply, text, button };
  }

  it('loads counters, the first page and the site panel', () => {
    const page = open();
    expect(page.text('tbody td')).toBe('Loading…');
    page.reply('admin_stats', {
      users: 45,
      verified_users: 40,
      signups_today: 2,
      team_workspaces: 3,
      pending_invites: 1,
      blocked_users: 0,
    });
    expect(page.reply('admin_user_list', { index: [user(1, { is_super_admin: true }), user(2)], totalRows: 45 })).toEqual({
      search: '',
      page: 1,
      per_page: 20,
    });
    expect(page.reply('admin_site_data', SITE)).toEqual({ days: 30 });
    expect(page.root.querySelectorAll('.adm-card').length).toBe(6 + 3);
    expect(page.text('.adm-pager span')).toBe('Page 1 of 3');
    expect(page.button('Previous').disabled).toBe(true);
    expect(page.button('Next').disabled).toBe(false);
    const rows = page.root.querySelectorAll('.adm-users tbody tr');
    expect(rows[0].textContent).toContain('ADMIN');
    expect(rows[0].querySelectorAll('button').length).toBe(0);
    expect(rows[1].querySelector('button')!.textContent!.trim()).toBe('Block');
    expect(rows[1].textContent).toContain('Never');
    expect(page.text('.adm-panel-head .text-mu')).toBe('45 users');
  });

  it('shows public text as text only', () => {
    const page = open();
    page.reply('admin_stats', null);
    page.reply('admin_user_list', { index: [], totalRows: 0 });
    page.reply('admin_site_data', SITE);
    const contact = page.root.querySelector('.site-contact')!;
    expect(contact.querySelector('b')).toBeNull();
    expect(contact.querySelector('img')).toBeNull();
    expect(contact.textContent).toContain('<b>Eve</b>');
    expect(contact.querySelector('.site-message')!.textContent).toBe('<img src=x onerror="alert(1)">\nsecond line');
    expect(page.text('.adm-users tbody')).toBe('No users match.');
    expect(page.text('.adm-pager span')).toBe('Page 1 of 1');
    const cells = [...page.root.querySelectorAll('.site-waitlist tbody td')].map((td) => td.textContent!.trim());
    expect(cells).toEqual(['w@example.com', 'Any', '—', '1 Mar 2026']);
  });

  it('asks before blocking, not before unblocking, and reads the list and counters again', async () => {
    const page = open();
    page.reply('admin_stats', null);
    page.reply('admin_user_list', { index: [user(2), user(3, { is_active: false })], totalRows: 2 });
    page.reply('admin_site_data', SITE);

    answer = false;
    page.button('Block').click();
    await Promise.resolve();
    expect(asked).toEqual([
      {
        title: 'Block User 2?',
        message: 'u2@example.com will be signed out everywhere and cannot sign in until you unblock them.',
        confirmText: 'Block user',
        danger: true,
      },
    ]);
    page.http.expectNone(`${API}/admin_user_status`);

    answer = true;
    page.button('Block').click();
    await Promise.resolve();
    expect(page.reply('admin_user_status', null, 'User 2 is blocked.')).toEqual({ user_id: 2, is_active: false });
    page.reply('admin_user_list', { index: [], totalRows: 0 });
    page.reply('admin_stats', null);

    page.fixture.componentInstance.loadUsers(1);
    page.reply('admin_user_list', { index: [user(3, { is_active: false })], totalRows: 1 });
    page.button('Unblock').click();
    await Promise.resolve();
    expect(asked.length).toBe(2);
    expect(page.reply('admin_user_status', null, 'User 3 can sign in again.')).toEqual({ user_id: 3, is_active: true });
  });

  it('reads the site data again for another period and after marking a message', () => {
    const page = open();
    page.reply('admin_stats', null);
    page.reply('admin_user_list', { index: [], totalRows: 0 });
    page.reply('admin_site_data', SITE);
    const select = page.root.querySelector('select')!;
    select.value = '7';
    select.dispatchEvent(new Event('change'));
    expect(page.reply('admin_site_data', { ...SITE, days: 7 })).toEqual({ days: 7 });
    expect(page.root.textContent).toContain('Page visits (7 days)');
    page.button('Mark handled').click();
    expect(page.reply('admin_contact_handled', null)).toEqual({ contact_id: 5, handled: true });
    expect(page.reply('admin_site_data', SITE)).toEqual({ days: 7 });
  });
});
