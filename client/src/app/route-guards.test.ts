import { Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { RouterTestingHarness } from '@angular/router/testing';
import { authGuard, guestGuard, superAdminGuard } from './core/routing/guards';
import { AuthService } from './core/session/auth.service';
import { homeRedirectGuard } from './workspaces/home-redirect.guard';

@Component({ template: 'page' })
class PageStub {}

const ADA = { id: 1, name: 'Ada', email: 'ada@example.com', is_super_admin: false };

async function land(url: string): Promise<string> {
  TestBed.configureTestingModule({
    providers: [
      provideRouter([
        {
          path: '',
          canActivate: [authGuard],
          children: [
            { path: '', pathMatch: 'full', canActivate: [homeRedirectGuard], children: [] },
            { path: 'workspaces', component: PageStub },
            { path: 'w/:id', component: PageStub },
            { path: 'admin', canActivate: [superAdminGuard], component: PageStub },
          ],
        },
        { path: 'login', canActivate: [guestGuard], component: PageStub },
        { path: 'verify-email', component: PageStub },
        { path: '**', redirectTo: '' },
      ]),
    ],
  });
  const harness = await RouterTestingHarness.create();
  await harness.navigateByUrl(url);
  return TestBed.inject(Router).url;
}

describe('route guards', () => {
  beforeEach(() => localStorage.clear());

  const cases: { name: string; token?: string; user?: object; last?: string; url: string; want: string }[] = [
    { name: 'signed out on /', url: '/', want: '/login?returnUrl=%2F' },
    { name: 'signed out, deep link keeps path and query', url: '/w/12?tab=docs', want: '/login?returnUrl=%2Fw%2F12%3Ftab%3Ddocs' },
    { name: 'signed out on /admin: the parent guard wins', url: '/admin', want: '/login?returnUrl=%2Fadmin' },
    { name: 'signed out on an unknown path', url: '/nowhere', want: '/login?returnUrl=%2F' },
    { name: 'signed out may open /verify-email', url: '/verify-email', want: '/verify-email' },
    { name: 'signed in on /login goes home, then to /workspaces', token: 't', url: '/login', want: '/workspaces' },
    { name: 'signed in may open /verify-email', token: 't', url: '/verify-email', want: '/verify-email' },
    { name: 'signed in with a remembered workspace', token: 't', last: '12', url: '/', want: '/w/12' },
    { name: 'remembered 0', token: 't', last: '0', url: '/', want: '/workspaces' },
    { name: 'remembered -3', token: 't', last: '-3', url: '/', want: '/workspaces' },
    { name: 'remembered letters', token: 't', last: 'abc', url: '/', want: '/workspaces' },
    { name: 'remembered a fraction', token: 't', last: '1.5', url: '/', want: '/workspaces' },
    { name: 'signed in, unknown path', token: 't', last: '7', url: '/nowhere', want: '/w/7' },
    { name: 'admin without a user record', token: 't', url: '/admin', want: '/workspaces' },
    { name: 'admin for a user who is not super-admin', token: 't', user: ADA, url: '/admin', want: '/workspaces' },
    { name: 'admin for a super-admin', token: 't', user: { ...ADA, is_super_admin: true }, url: '/admin', want: '/admin' },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      if (c.token) localStorage.setItem('vl_token', c.token);
      if (c.user) localStorage.setItem('vl_user', JSON.stringify(c.user));
      if (c.last) localStorage.setItem('vl_last_workspace', c.last);
      expect(await land(c.url)).toBe(c.want);
      expect(TestBed.inject(AuthService)).toBeTruthy();
    });
  }
});
