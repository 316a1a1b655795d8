import { EnvironmentInjector, afterEveryRender, inject } from '@angular/core';
import { NavigationError, Router } from '@angular/router';

// The prerendered sign-in page, which the build puts into the entry page (scripts/first-screen.mjs)
// for the first paint before the app has started, styled by the global sheet alone.
const PRERENDERED = 'vl-first-screen';

/**
 * The hand-over from the entry page's prerendered first screen to the app. Call it in the root
 * component's constructor, and call the function it returns when the root outlet activates a
 * page. The page's elements exist from then on, but its bindings only after the next render;
 * the app stays unseen while the copy is there (styles.css), and the copy is removed at the end
 * of that render, so no frame shows both, neither, or a half-drawn page. A failed first
 * navigation removes the copy at once: an inert copy of a form never stands in for the app.
 */
export function releaseFirstScreen(): () => void {
  let activated = false;
  const release = () => {
    renders.destroy();
    errors.unsubscribe();
    document.getElementById(PRERENDERED)?.remove();
  };
  const renders = afterEveryRender(
    () => {
      if (activated) release();
    },
    { injector: inject(EnvironmentInjector) },
  );
  const errors = inject(Router).events.subscribe((e) => {
    if (e instanceof NavigationError) release();
  });
  return () => {
    activated = true;
  };
}
