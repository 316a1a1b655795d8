import { Component, viewChild } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { APP_SETTINGS } from '../../settings';
import type { TurnstileOptions } from './captcha-script';
import { TurnstileComponent } from './turnstile';

@Component({
  imports: [TurnstileComponent],
  template: `@if (shown) {
    <app-turnstile (token)="tokens.push($event)" />
  }`,
})
class Host {
  shown = true;
  tokens: string[] = [];
  readonly widget = viewChild(TurnstileComponent);
}

const SCRIPT = 'http://captcha.test/api.js?render=explicit';

function scripts(): HTMLScriptElement[] {
  return [...document.head.querySelectorAll<HTMLScriptElement>('script')].filter((s) => s.src === SCRIPT);
}

async function settle(): Promise<void> {
  for (let i = 0; i < 3; i++) {
    TestBed.tick();
    await new Promise((r) => setTimeout(r, 0));
  }
}

describe('TurnstileComponent', () => {
  let rendered: { el: HTMLElement; options: TurnstileOptions }[];
  let calls: string[];

  beforeEach(() => {
    rendered = [];
    calls = [];
    delete window.turnstile;
    // Settle a load left pending by an earlier case or spec file (they share one page), so each
    // case starts with none.
    document.head.querySelectorAll('script').forEach((s) => s.dispatchEvent(new Event('error')));
    document.documentElement.className = 'vl-dark';
    TestBed.configureTestingModule({
      providers: [{ provide: APP_SETTINGS, useValue: { captchaScriptUrl: SCRIPT, turnstileSiteKey: '0xLOCALVELMORA0000000000' } }],
    });
  });

  function serviceLoaded(): void {
    window.turnstile = {
      render: (el, options) => {
        rendered.push({ el, options });
        return `w${rendered.length}`;
      },
      reset: (id) => calls.push(`reset ${id}`),
      remove: (id) => calls.push(`remove ${id}`),
    };
    for (const s of scripts()) s.dispatchEvent(new Event('load'));
  }

  function create(): { host: Host; fixture: ReturnType<typeof TestBed.createComponent<Host>> } {
    const fixture = TestBed.createComponent(Host);
    fixture.detectChanges();
    return { host: fixture.componentInstance, fixture };
  }

  it('two widgets made while the script loads share one request, and draw with the site key', async () => {
    const a = create();
    const b = create();
    await settle();
    expect(scripts()).toHaveLength(1);
    serviceLoaded();
    await settle();
    expect(rendered).toHaveLength(2);
    expect(rendered[0].options.sitekey).toBe('0xLOCALVELMORA0000000000');
    expect(rendered[0].options.theme).toBe('dark');
    rendered[0].options.callback('tok-1');
    rendered[0].options['expired-callback']();
    expect(a.host.tokens).toEqual(['tok-1', '']);
    expect(b.host.tokens).toEqual([]);
  });

  it('a failed load shows the message; the next widget requests the script again', async () => {
    const a = create();
    await settle();
    scripts()[0].dispatchEvent(new Event('error'));
    await settle();
    a.fixture.detectChanges();
    expect(a.fixture.nativeElement.textContent).toContain('Could not load the human check. Refresh the page and try again.');
    expect(a.host.tokens).toEqual([]);
    create();
    await settle();
    expect(scripts()).toHaveLength(1);
  });

  it('reset before drawing only empties the token; after drawing it asks the service', async () => {
    const { host } = create();
    await settle();
    host.widget()!.reset();
    expect(host.tokens).toEqual(['']);
    expect(calls).toEqual([]);
    serviceLoaded();
    await settle();
    host.widget()!.reset();
    expect(calls).toEqual(['reset w1']);
  });

  it('draws the light theme under vl-light and removes the widget when the page goes', async () => {
    document.documentElement.className = 'vl-light';
    serviceLoaded();
    const { host, fixture } = create();
    await settle();
    expect(rendered[0].options.theme).toBe('light');
    host.shown = false;
    fixture.changeDetectorRef.markForCheck();
    fixture.detectChanges();
    expect(calls).toEqual(['remove w1']);
  });
});
