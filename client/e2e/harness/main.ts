// A page of the client's own workbench components outside the app, for the browser tests
// and the benchmarks: the request builder over the workbench's real states, whose backend
// calls the test answers, the response viewer, and a bare editor view beside them as the
// benchmarks' floor.
import { provideHttpClient, withInterceptors } from '@angular/common/http';
import { provideBrowserGlobalErrorListeners, provideZonelessChangeDetection } from '@angular/core';
import { bootstrapApplication } from '@angular/platform-browser';
import { provideRouter } from '@angular/router';
import { authInterceptor } from '../../src/app/core/session/auth.interceptor';
import { HarnessComponent } from './harness';

bootstrapApplication(HarnessComponent, {
  providers: [
    provideBrowserGlobalErrorListeners(),
    provideZonelessChangeDetection(),
    provideHttpClient(withInterceptors([authInterceptor])),
    provideRouter([]),
  ],
}).catch((err: unknown) => console.error(err));
