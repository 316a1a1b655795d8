import { inject } from '@angular/core';
import { type CanActivateFn, Router } from '@angular/router';
import { AuthService } from '../session/auth.service';

/** Signed in → allow; otherwise the sign-in page, which returns to the asked-for URL. */
export const authGuard: CanActivateFn = (_route, state) => {
  if (inject(AuthService).isLoggedIn()) return true;
  return inject(Router).createUrlTree(['/login'], { queryParams: { returnUrl: state.url } });
};

/** Keeps signed-in users away from the sign-in, registration and forgotten-password pages. */
export const guestGuard: CanActivateFn = () => {
  return inject(AuthService).isLoggedIn() ? inject(Router).parseUrl('/') : true;
};

/** Only a loaded user record with `is_super_admin` true passes. */
export const superAdminGuard: CanActivateFn = () => {
  return inject(AuthService).user()?.is_super_admin === true ? true : inject(Router).parseUrl('/');
};
