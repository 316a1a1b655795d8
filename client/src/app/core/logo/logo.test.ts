import { Component } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { LogoComponent } from './logo';

@Component({ imports: [LogoComponent], template: '<app-logo /><app-logo [size]="40" />' })
class TwoLogos {}

describe('LogoComponent', () => {
  it('gives every logo its own mask id, and each monogram uses its own mask', () => {
    const fixture = TestBed.createComponent(TwoLogos);
    fixture.detectChanges();
    const svgs = [...fixture.nativeElement.querySelectorAll('svg')] as SVGElement[];
    const ids = svgs.map((s) => s.querySelector('mask')!.id);
    expect(new Set(ids).size).toBe(2);
    for (const [i, svg] of svgs.entries()) {
      expect(ids[i]).toMatch(/^vl-logo-\d+$/);
      expect(svg.querySelector('path[mask]')!.getAttribute('mask')).toBe(`url(#${ids[i]})`);
      expect(svg.getAttribute('aria-label')).toBe('Velmora');
    }
    expect(svgs.map((s) => s.getAttribute('width'))).toEqual(['32', '40']);
  });
});
