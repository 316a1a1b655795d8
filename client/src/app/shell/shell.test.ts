import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { RouterTestingHarness } from '@angular/router/testing';
import { APP_SETTINGS } from '../core/settings';
import { initials } from '../core/ui/initials';
import { currentWorkspaceId } from './current-id';
import { ShellComponent } from './shell';

const API = 'http://api.test/api';
const ADA = { id: 1, name: 'Ada Lovelace', email: 'ada@example.com', is_super_admin: false };

@Component({ template: 'page' })
class PageStub {}

describe('shell helpers', () => {
  const names: { name: string; input: string | null | undefined; want: string }[] = [
    { name: 'absent', input: undefined, want: '?' },
    { name: 'null', input: null, want: '?' },
    { name: 'empty', input: '', want: '' },
    { name: 'white space only', input: ' \t ', want: '' },
    { name: 'one word', input: 'ada', want: 'A' },
    { name: 'three words', input: 'dev  ops team', want: 'DO' },
    { name: 'leading spaces', input: '  grace hopper', want: 'GH' },
  ];
  for (const c of names) {
    it(`initials: ${c.name}`, () => expect(initials(c.input)).toBe(c.want));
  }

  const urls: { url: string; want: number | null }[] = [
    { url: '/w/12', want: 12 },
    { url: '/w/12?tab=docs', want: 12 },
    { url: '/w/7/extra', want: 7 },
    { url: '/w/abc', want: null },
    { url: '/workspaces', want: null },
    { url: '/admin', want: null },
    { url: '/x/w/3', want: null },
  ];
  for (const c of urls) {
    it(`current id of ${c.url}`, () => expect(currentWorkspaceId(c.url)).toBe(c.want));
  }
});

describe('ShellComponent', () => {
  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem('vl_token', 'tok');
    localStorage.setItem('vl_user', JSON.stringify(ADA));
  });

  async function open(url: string) {
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(),
        provideHttpClientTesting(),
        provideRouter([
          {
            path: '',
            component: ShellComponent,
            children: [
              { path: 'workspaces', component: PageStub },
              { path: 'w/:id', component: PageStub },
            ],
          },
        ]),
        { provide: APP_SETTINGS, useValue: { apiUrl: API, reverb: { key: '' } } },
      ],
    });
    const harness = await RouterTestingHarness.create();
    await harness.navigateByUrl(url);
    return { harness, http: TestBed.inject(HttpTestingController) };
  }

  const switcher = (root: Element) =>
    ['.shell-badge', '.shell-switcher-name'].map((c) => root.querySelector(c)!.textContent!.trim()).join(' ');

  it('loads the user and the list once, and follows the address', async () => {
    const { harness, http } = await open('/w/12?tab=docs');
    http.expectOne(`${API}/auth_me`).flush({ data: { ...ADA, is_super_admin: true } });
    http
      .expectOne(`${API}/workspace_list`)
      .flush({ data: [{ id: 12, name: 'core', description: null, type: 'personal', role: 'owner', owner_name: 'Ada', members_count: 1 }] });
    harness.detectChanges();
    const root = harness.fixture.nativeElement as HTMLElement;
    expect(switcher(root)).toBe('C core');
    expect(root.querySelector('[aria-label="Account menu"]')!.textContent).toBe('AL');
    expect(root.querySelector('a[href="/admin"]')?.textContent).toBe('Admin');

    await harness.navigateByUrl('/workspaces');
    harness.detectChanges();
    expect(switcher(root)).toBe('W Workspaces');
    await harness.navigateByUrl('/w/99');
    harness.detectChanges();
    expect(switcher(root)).toBe('W Workspaces');
    http.verify();
  });

  it('a failed list leaves the switcher on Workspaces', async () => {
    const { harness, http } = await open('/w/12');
    http.expectOne(`${API}/auth_me`).flush({ data: ADA });
    http.expectOne(`${API}/workspace_list`).flush({ message: 'down' }, { status: 503, statusText: 'Unavailable' });
    harness.detectChanges();
    const root = harness.fixture.nativeElement as HTMLElement;
    expect(switcher(root)).toBe('W Workspaces');
    expect(root.querySelector('a[href="/admin"]')).toBeNull();
  });
});
