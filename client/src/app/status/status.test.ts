import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { APP_SETTINGS } from '../core/settings';
import { StatusComponent } from './status';

const API = 'http://api.test/api';
const UP = { database: 'ok', server_time: '2026-03-01T09:30:00Z', version: '1.0.0' };

describe('StatusComponent', () => {
  function open() {
    TestBed.configureTestingModule({
      providers: [provideHttpClient(), provideHttpClientTesting(), { provide: APP_SETTINGS, useValue: { apiUrl: API } }],
    });
    const fixture = TestBed.createComponent(StatusComponent);
    fixture.detectChanges();
    const http = TestBed.inject(HttpTestingController);
    const root = fixture.nativeElement as HTMLElement;
    const values = () => [...root.querySelectorAll('dd')].map((d) => d.textContent!.trim());
    const badge = () => root.querySelector('h1')!.nextElementSibling!.textContent!.trim();
    const button = () => root.querySelector('button')!;
    const answer = (body: unknown, status = 200) => {
      const req = http.expectOne(`${API}/system_health`);
      expect(req.request.body).toBe('{}');
      req.flush(JSON.stringify(body), { status, statusText: 'x' });
      fixture.detectChanges();
    };
    return { fixture, http, root, values, badge, button, answer };
  }

  it('checks at once and shows the answer', () => {
    const page = open();
    expect(page.badge()).toBe('Checking…');
    expect(page.values()).toEqual(['Connected', '—', '—', '—']);
    expect(page.button().disabled).toBe(true);
    page.answer({ data: UP });
    expect(page.badge()).toBe('All systems go');
    expect(page.values()).toEqual(['Connected', 'ok', '2026-03-01T09:30:00Z', '1.0.0']);
    expect(page.root.querySelectorAll('dd')[1].classList).toContain('text-ok');
    expect(page.button().disabled).toBe(false);
  });

  it('shows a database that is down from the body of a 503', () => {
    const page = open();
    page.answer({ message: 'The database is not answering.', data: { ...UP, database: 'down' } }, 503);
    expect(page.badge()).toBe('Offline');
    expect(page.values()).toEqual(['Connected', 'down', '2026-03-01T09:30:00Z', '1.0.0']);
    expect(page.root.querySelectorAll('dd')[1].classList).toContain('text-er');
    expect(page.root.textContent).toContain('API returned 503.');
  });

  it('shows an unreachable server, and a new check replaces the earlier answer', () => {
    const page = open();
    page.answer({ data: UP });
    page.button().click();
    page.fixture.detectChanges();
    expect(page.badge()).toBe('Checking…');
    expect(page.button().disabled).toBe(true);
    expect(page.values()[1]).toBe('ok'); // the last answer stays while the check runs
    page.http.expectOne(`${API}/system_health`).error(new ProgressEvent('error'), { status: 0 });
    page.fixture.detectChanges();
    expect(page.badge()).toBe('Offline');
    expect(page.values()).toEqual(['Unreachable', '—', '—', '—']);
    expect(page.root.textContent).toContain('Cannot reach the API server.');
  });
});
