import { provideHttpClient, withInterceptors } from '@angular/common/http';
import { type ApplicationConfig, provideBrowserGlobalErrorListeners, provideZonelessChangeDetection } from '@angular/core';
import { provideRouter } from '@angular/router';
import { appRoutes } from './app.routes';
import { textAsBytesInterceptor } from './core/api/text-as-bytes.interceptor';
import { textProgressInterceptor } from './core/api/text-progress.interceptor';
import { FORK_DIALOG } from './core/dialog/fork-dialog';
import { authInterceptor } from './core/session/auth.interceptor';

export const appConfig: ApplicationConfig = {
  providers: [
    provideBrowserGlobalErrorListeners(),
    // Signals drive every view refresh; no event zone is loaded.
    provideZonelessChangeDetection(),
    provideHttpClient(withInterceptors([authInterceptor, textAsBytesInterceptor, textProgressInterceptor])),
    provideRouter(appRoutes),
    // The workbench's fork dialog, for the public docs page too; its code loads with its first opening.
    { provide: FORK_DIALOG, useValue: () => import('./workbench/collection-tools/fork-dialog').then((m) => m.ForkDialogComponent) },
  ],
};
