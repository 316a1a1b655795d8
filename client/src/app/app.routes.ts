import type { Routes } from '@angular/router';
import { authGuard, guestGuard, superAdminGuard } from './core/routing/guards';
import { homeRedirectGuard } from './workspaces/home-redirect.guard';

/** Tried in order; every page is loaded on its first use, the account pages besides sign-in together. */
export const appRoutes: Routes = [
  {
    path: '',
    canActivate: [authGuard],
    loadComponent: () => import('./shell/shell').then((m) => m.ShellComponent),
    children: [
      { path: '', pathMatch: 'full', canActivate: [homeRedirectGuard], children: [] },
      {
        path: 'workspaces',
        title: 'Workspaces · Velmora',
        loadComponent: () => import('./workspaces/workspace-index/workspace-index').then((m) => m.WorkspaceIndexComponent),
      },
      {
        path: 'w/:id',
        title: 'Workspace · Velmora',
        canDeactivate: [(page: { canLeave(url: string): Promise<boolean> }, _route, _state, next) => page.canLeave(next.url)],
        loadComponent: () => import('./workspaces/workspace-page/page').then((m) => m.PageComponent),
      },
      {
        path: 'admin',
        canActivate: [superAdminGuard],
        title: 'Admin · Velmora',
        loadComponent: () => import('./admin/admin').then((m) => m.AdminComponent),
      },
    ],
  },
  {
    path: 'login',
    canActivate: [guestGuard],
    title: 'Sign in · Velmora',
    loadComponent: () => import('./auth/login/login').then((m) => m.LoginComponent),
  },
  {
    path: 'register',
    canActivate: [guestGuard],
    title: 'Create account · Velmora',
    loadComponent: () => import('./auth/account-pages').then((m) => m.RegisterComponent),
  },
  {
    path: 'verify-email',
    title: 'Verify email · Velmora',
    loadComponent: () => import('./auth/account-pages').then((m) => m.VerifyEmailComponent),
  },
  {
    path: 'forgot-password',
    canActivate: [guestGuard],
    title: 'Forgot password · Velmora',
    loadComponent: () => import('./auth/account-pages').then((m) => m.ForgotPasswordComponent),
  },
  {
    path: 'reset-password',
    title: 'Reset password · Velmora',
    loadComponent: () => import('./auth/account-pages').then((m) => m.ResetPasswordComponent),
  },
  {
    path: 'invite/:token',
    title: 'Workspace invite · Velmora',
    loadComponent: () => import('./workspaces/invite/invite').then((m) => m.InviteComponent),
  },
  {
    path: 'p/:token',
    title: 'API docs · Velmora',
    loadComponent: () => import('./docs/public-docs/public-docs').then((m) => m.PublicDocsComponent),
  },
  {
    path: 'status',
    title: 'Status · Velmora',
    loadComponent: () => import('./status/status').then((m) => m.StatusComponent),
  },
  { path: '**', redirectTo: '' },
];
