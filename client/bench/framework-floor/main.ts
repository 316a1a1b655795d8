// The framework's own floor: the client's framework set up as the client sets it up (no event
// zone, the router, the HTTP client), showing one routed component, built with the client's
// toolchain and build options. The desktop bench shows it beside the trivial page.
import { provideHttpClient } from '@angular/common/http';
import { Component, provideZonelessChangeDetection } from '@angular/core';
import { bootstrapApplication } from '@angular/platform-browser';
import { RouterOutlet, provideRouter } from '@angular/router';

@Component({ selector: 'app-page', template: '<p>The framework floor: one routed component in the same window.</p>' })
class PageComponent {}

@Component({ selector: 'app-root', imports: [RouterOutlet], template: '<router-outlet />' })
class RootComponent {}

bootstrapApplication(RootComponent, {
  providers: [provideZonelessChangeDetection(), provideHttpClient(), provideRouter([{ path: '**', component: PageComponent }])],
}).catch((err: unknown) => console.error(err));
