// A page of the client's own components outside the app, for the browser tests and the
// benchmarks: the response viewer fed run records from the test, and a bare editor view
// beside it as the benchmarks' floor.
import { provideBrowserGlobalErrorListeners, provideZonelessChangeDetection } from '@angular/core';
import { bootstrapApplication } from '@angular/platform-browser';
import { HarnessComponent } from './harness';

bootstrapApplication(HarnessComponent, {
  providers: [provideBrowserGlobalErrorListeners(), provideZonelessChangeDetection()],
}).catch((err: unknown) => console.error(err));
