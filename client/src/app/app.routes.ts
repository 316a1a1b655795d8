import type { Routes } from '@angular/router';
import { authGuard, guestGuard } from './core/routing/guards';

/** Tried in order; every page is loaded on its first use. */
export const appRoutes: Routes = [
  {
    path: '',
    pathMatch: 'full',
    canActivate: [authGuard],
    loadComponent: () => import('./core/shell/shell').then((m) => m.ShellComponent),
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
    loadComponent: () => import('./auth/register/register').then((m) => m.RegisterComponent),
  },
  {
    path: 'verify-email',
    title: 'Verify email · Velmora',
    loadComponent: () => import('./auth/verify-email/verify-email').then((m) => m.VerifyEmailComponent),
  },
  {
    path: 'forgot-password',
    canActivate: [guestGuard],
    title: 'Forgot password · Velmora',
    loadComponent: () => import('./auth/forgot-password/forgot-password').then((m) => m.ForgotPasswordComponent),
  },
  {
    path: 'reset-password',
    title: 'Reset password · Velmora',
    loadComponent: () => import('./auth/reset-password/reset-password').then((m) => m.ResetPasswordComponent),
  },
  { path: '**', redirectTo: '' },
];
