import { Directive, ElementRef, afterNextRender, inject } from '@angular/core';

/**
 * Gives its element the focus once it is first drawn, so that a page's or a form's first field
 * takes typing at once, unless the person has already put the focus somewhere. It waits for the
 * render rather than the element's creation: on the first screen the app's page stays unseen,
 * and so cannot take the focus, until the render that removes the prerendered copy
 * (core/first-screen.ts).
 */
@Directive({ selector: '[appArrivalFocus]' })
export class ArrivalFocusDirective {
  constructor() {
    const element = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;
    afterNextRender(() => {
      const active = element.ownerDocument.activeElement;
      if (active === null || active === element.ownerDocument.body) element.focus();
    });
  }
}
