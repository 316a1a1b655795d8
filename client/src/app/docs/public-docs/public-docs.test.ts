import { Dialog } from '@angular/cdk/dialog';
import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Title } from '@angular/platform-browser';
import { ActivatedRoute, Router, convertToParamMap } from '@angular/router';
import { RealtimeService } from '../../core/realtime/realtime.service';
import { AuthService } from '../../core/session/auth.service';
import { APP_SETTINGS } from '../../core/settings';
import { ToastService } from '../../core/toast/toast.service';
import { defaultAuth } from '../../core/model/auth';
import { Subject } from 'rxjs';
import { FORK_DIALOG, type ForkResult } from '../../core/dialog/fork-dialog';
import type { DocsRecord } from '../docs-types';
import { PublicDocsComponent } from './public-docs';

const API = 'http://api.test/api';

// What the app provides as the fork dialog.
@Component({ template: '' })
class ForkDialogComponent {}
const DOCS: DocsRecord = {
  collection: { name: 'Shop', description: '', updated_at: null, auth: defaultAuth('none') },
  workspace: 'Team',
  variables: [],
  items: [],
};

describe('PublicDocsComponent', () => {
  let onChange: () => void;
  let stopped: number;
  let navigated: unknown[];

  function open(loggedIn = false) {
    stopped = 0;
    navigated = [];
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        { provide: APP_SETTINGS, useValue: { apiUrl: API } },
        { provide: ActivatedRoute, useValue: { snapshot: { paramMap: convertToParamMap({ token: 'tok' }) } } },
        { provide: AuthService, useValue: { isLoggedIn: () => loggedIn } },
        { provide: Router, useValue: { navigate: (...args: unknown[]) => (navigated.push(args), Promise.resolve(true)) } },
        { provide: FORK_DIALOG, useValue: async () => ForkDialogComponent },
        {
          provide: RealtimeService,
          useValue: {
            watchDocs: (token: string, cb: () => void) => {
              expect(token).toBe('tok');
              onChange = cb;
              return () => stopped++;
            },
          },
        },
      ],
    });
    const fixture = TestBed.createComponent(PublicDocsComponent);
    fixture.detectChanges();
    const http = TestBed.inject(HttpTestingController);
    const root = fixture.nativeElement as HTMLElement;
    const text = () => root.textContent!.replace(/\s+/g, ' ').trim();
    const answer = (status: number, body: unknown) => {
      const req = http.expectOne(`${API}/docs_public`);
      expect(JSON.parse(req.request.body as string)).toEqual({ token: 'tok' });
      req.flush(JSON.stringify(body), { status, statusText: status === 200 ? 'OK' : 'Error' });
      fixture.detectChanges();
    };
    return { fixture, http, root, text, answer };
  }

  it('shows the docs with the title, a live reload with the notice for 4 s, and stops watching on close', () => {
    vi.useFakeTimers();
    try {
      const page = open();
      expect(page.text()).toContain('Loading docs…');
      page.answer(200, { data: DOCS });
      expect(TestBed.inject(Title).getTitle()).toBe('Shop · API docs');
      expect(page.text()).toContain('Team');
      expect(page.text()).not.toContain('Updated just now');
      expect(page.root.querySelector('.dv-footer')).not.toBeNull();

      onChange();
      onChange();
      vi.advanceTimersByTime(300);
      page.answer(200, { data: { ...DOCS, workspace: 'Team 2' } });
      expect(page.root.querySelector('[role="status"]')!.textContent).toBe('Updated just now');
      expect(page.text()).toContain('Team 2');
      vi.advanceTimersByTime(4000);
      page.fixture.detectChanges();
      expect(page.text()).not.toContain('Updated just now');

      // A failed live reload keeps the last docs on the screen.
      onChange();
      vi.advanceTimersByTime(300);
      page.answer(404, { message: 'These docs are not published, or the link has changed.' });
      expect(page.text()).toContain('Team 2');
      page.fixture.destroy();
      expect(stopped).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('an unknown link shows "Docs not found" with the message, or the fixed text when there is none', () => {
    const cases: [unknown, string][] = [
      [{ message: 'Gone for good.' }, 'Gone for good.'],
      [{}, 'These docs are not published, or the link has changed.'],
    ];
    for (const [body, want] of cases) {
      TestBed.resetTestingModule();
      const page = open();
      page.answer(404, body);
      expect(page.root.querySelector('h1')!.textContent).toBe('Docs not found');
      expect(page.root.querySelector('.pd-missing-text')!.textContent).toBe(want);
    }
  });

  it('forking signed out leads to the sign-in page, which returns here', () => {
    const page = open(false);
    page.answer(200, { data: DOCS });
    const toasts = TestBed.inject(ToastService);
    [...page.root.querySelectorAll('button')].find((b) => b.textContent!.trim() === 'Fork')!.click();
    expect(toasts.toasts().map((t) => [t.kind, t.text])).toEqual([['ok', 'Sign in or create a free account to fork this collection.']]);
    expect(navigated).toEqual([[['/login'], { queryParams: { returnUrl: '/p/tok' } }]]);
  });

  it('forking signed in opens the fork dialog with the token and lands on the chosen workspace', async () => {
    const opened: unknown[] = [];
    const closed = new Subject<ForkResult | undefined>();
    TestBed.overrideProvider(Dialog, {
      useValue: { open: (component: unknown, config: unknown) => (opened.push([component, config]), { closed }) },
    });
    const page = open(true);
    page.answer(200, { data: DOCS });
    [...page.root.querySelectorAll('button')].find((b) => b.textContent!.trim() === 'Fork')!.click();
    await vi.waitFor(() =>
      expect(opened).toEqual([
        [ForkDialogComponent, { data: { token: 'tok', name: 'Shop' }, backdropClass: 'vl-backdrop', ariaLabelledBy: 'fd-title' }],
      ]),
    );
    closed.next(undefined);
    expect(navigated).toEqual([]);
    closed.next({ id: 9, workspace_id: 4 } as ForkResult);
    expect(navigated).toEqual([[['/w', 4]]]);
  });
});
