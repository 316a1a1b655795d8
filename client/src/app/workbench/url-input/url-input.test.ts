import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { VarMap, buildVarMap } from '../variables/variables';
import { UrlInputComponent, urlSegments } from './url-input';

@Component({
  imports: [UrlInputComponent],
  template: `<app-url-input
    [value]="value()"
    [readonly]="readonly()"
    [vars]="vars()"
    [envName]="envName()"
    (valueChange)="changes.push($event); value.set($event)"
  />`,
})
class Host {
  readonly value = signal('');
  readonly readonly = signal(false);
  readonly vars = signal<VarMap | null>(null);
  readonly envName = signal<string | null>(null);
  readonly changes: string[] = [];
}

const vars = buildVarMap([
  { key: 'baseUrl', value: 'https://api.example.test', secret: false, source: 'environment' },
  { key: 'token', value: 's3cr3t-value', secret: true, source: 'environment' },
  { key: 'blank', value: '', secret: true, source: 'global' },
  { key: 'region', value: 'eu', secret: false, source: 'global' },
]);

describe('urlSegments', () => {
  it('cuts a URL into plain pieces and variables, marking the unknown ones', () => {
    expect(urlSegments('{{baseUrl}}/users/{{ id }}', vars)).toEqual([
      { text: '{{baseUrl}}', name: 'baseUrl', known: true, start: 0, end: 11 },
      { text: '/users/', name: null, known: true, start: 11, end: 18 },
      { text: '{{ id }}', name: 'id', known: false, start: 18, end: 26 },
    ]);
  });

  it('knows every variable while the map has not loaded', () => {
    expect(urlSegments('{{a}}{{b}}', null).map((s) => [s.name, s.known])).toEqual([
      ['a', true],
      ['b', true],
    ]);
  });

  it('leaves what is not a variable as plain text', () => {
    expect(urlSegments('x{{}}y{{a{b}}', vars)).toEqual([{ text: 'x{{}}y{{a{b}}', name: null, known: true, start: 0, end: 13 }]);
    expect(urlSegments('', vars)).toEqual([]);
  });
});

describe('UrlInputComponent', () => {
  const CHAR = 8;
  const LEFT = 100;
  let measured = 0;

  beforeEach(() => {
    measured = 0;
    // No layout engine here: a fixed-width font and a field at x = 100, bottom edge at 140.
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () => ({ font: '', measureText: (t: string) => (measured++, { width: t.length * CHAR }) }) as unknown as CanvasRenderingContext2D,
    );
    vi.spyOn(HTMLInputElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(LEFT, 100, 600, 40));
  });
  afterEach(() => vi.restoreAllMocks());

  function render(init: { value: string; vars?: VarMap | null; envName?: string | null; readonly?: boolean }) {
    const fixture = TestBed.createComponent(Host);
    const host = fixture.componentInstance;
    host.value.set(init.value);
    host.vars.set(init.vars === undefined ? vars : init.vars);
    host.envName.set(init.envName ?? null);
    host.readonly.set(init.readonly ?? false);
    fixture.detectChanges();
    const root = fixture.nativeElement as HTMLElement;
    const field = root.querySelector<HTMLInputElement>('input')!;
    const wrapper = root.querySelector<HTMLElement>('.url-field')!;
    // Moves the pointer over the given character column of the text.
    const pointAt = (column: number) => {
      wrapper.dispatchEvent(new MouseEvent('mousemove', { clientX: LEFT + 12 + column * CHAR + CHAR / 2 - field.scrollLeft }));
      fixture.detectChanges();
    };
    const tooltip = () => root.querySelector<HTMLElement>('[role="tooltip"]');
    const lines = () => [...(tooltip()?.children ?? [])].map((c) => c.textContent!.trim());
    return { fixture, host, root, field, wrapper, pointAt, tooltip, lines };
  }

  it('draws the mirror from text nodes, colouring known and unknown variables', () => {
    const { root, field } = render({ value: '{{baseUrl}}/users/{{ id }}<img src=x onerror=alert(1)>' });
    const mirror = root.querySelector<HTMLElement>('[aria-hidden="true"]')!;
    expect([...mirror.children].map((s) => [s.textContent, s.className])).toEqual([
      ['{{baseUrl}}', 'url-var'],
      ['/users/', ''],
      ['{{ id }}', 'url-var url-var-unknown'],
      ['<img src=x onerror=alert(1)>', ''],
    ]);
    expect(mirror.querySelector('img')).toBeNull();
    expect(field.getAttribute('aria-label')).toBe('Request URL');
    expect(field.placeholder).toBe('Enter a URL, e.g. {{baseUrl}}/api/login');
    expect([field.getAttribute('spellcheck'), field.getAttribute('autocomplete')]).toEqual(['false', 'off']);
  });

  it('emits every edit and follows the owner', () => {
    const { host, field, fixture, root } = render({ value: 'a' });
    field.value = 'a{{token}}';
    field.dispatchEvent(new Event('input'));
    fixture.detectChanges();
    expect(host.changes).toEqual(['a{{token}}']);
    expect(root.querySelector('.url-var')!.textContent).toBe('{{token}}');
  });

  it('is read-only when asked', () => {
    expect(render({ value: 'x', readonly: true }).field.readOnly).toBe(true);
  });

  const tips: { name: string; value: string; column: number; vars?: VarMap | null; envName?: string | null; lines: string[] }[] = [
    {
      name: 'an undefined variable, environment active',
      value: '{{baseUrl}}/users/{{ id }}',
      column: 20,
      envName: 'Dev',
      lines: ['{{ id }}', 'Not defined in Dev.', 'Add it to the environment or Globals.'],
    },
    {
      name: 'an undefined variable, no environment',
      value: '{{id}}',
      column: 0,
      lines: ['{{id}}', 'Not defined.', 'Select an environment, or add it to Globals.'],
    },
    {
      name: 'an environment variable',
      value: '{{baseUrl}}',
      column: 5,
      envName: 'Dev',
      lines: ['{{baseUrl}}', 'https://api.example.test', 'From Dev'],
    },
    {
      name: 'an environment variable without a name',
      value: '{{baseUrl}}',
      column: 5,
      lines: ['{{baseUrl}}', 'https://api.example.test', 'From the environment'],
    },
    { name: 'a secret', value: '{{token}}', column: 3, envName: 'Prod', lines: ['{{token}}', '••••••', 'From Prod · secret'] },
    { name: 'an empty secret global', value: '{{blank}}', column: 3, lines: ['{{blank}}', '(empty)', 'From Globals · secret'] },
    {
      name: 'a dynamic variable',
      value: '{{$guid}}',
      column: 3,
      lines: ['{{$guid}}', 'A new UUID v4', 'Dynamic · new value on every send'],
    },
    {
      name: 'any variable before the map loads',
      value: '{{baseUrl}}',
      column: 3,
      vars: null,
      lines: ['{{baseUrl}}', 'Not defined.', 'Select an environment, or add it to Globals.'],
    },
  ];
  for (const c of tips) {
    it(`explains ${c.name} on hover`, () => {
      const { pointAt, lines, tooltip } = render({ value: c.value, vars: c.vars, envName: c.envName });
      pointAt(c.column);
      expect(lines()).toEqual(c.lines);
      expect(tooltip()!.querySelector('.url-tip-unknown') !== null).toBe(c.lines[1].startsWith('Not defined'));
    });
  }

  it('never puts a secret value into the page', () => {
    const { pointAt, root } = render({ value: '{{token}}', envName: 'Prod' });
    pointAt(2);
    expect(root.innerHTML).not.toContain('s3cr3t');
    expect(root.querySelector('[title]')).toBeNull();
  });

  it('places the tooltip under the variable, within the window, and hides it over plain text', () => {
    const { pointAt, tooltip, wrapper, fixture, field } = render({ value: 'ab/{{region}}/{{x}}' });
    pointAt(1);
    expect(tooltip()).toBeNull();
    pointAt(4);
    expect([tooltip()!.style.left, tooltip()!.style.top]).toEqual([`${LEFT + 3 * CHAR + 12}px`, '148px']);
    // Scrolled sideways: the variable stands further left.
    field.scrollLeft = 0;
    Object.defineProperty(field, 'scrollLeft', { configurable: true, value: 16 });
    pointAt(15);
    expect(tooltip()!.style.left).toBe(`${LEFT + 14 * CHAR + 12 - 16}px`);
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(300);
    pointAt(4);
    expect(tooltip()!.style.left).toBe('8px');
    wrapper.dispatchEvent(new MouseEvent('mouseleave'));
    fixture.detectChanges();
    expect(tooltip()).toBeNull();
    expect(measured).toBe(1);
  });

  it('keeps the same tooltip while the pointer stays on one variable', () => {
    const { pointAt, fixture } = render({ value: '{{region}}' });
    pointAt(1);
    const first = fixture.debugElement.children[0].componentInstance.tip();
    pointAt(6);
    expect(fixture.debugElement.children[0].componentInstance.tip()).toBe(first);
  });

  it('shows no tooltip when the browser has no 2D canvas', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { pointAt, tooltip } = render({ value: '{{region}}' });
    pointAt(2);
    expect(tooltip()).toBeNull();
  });

  it('scrolls the mirror with the field on the next frame', async () => {
    const { field, root } = render({ value: 'x'.repeat(400) });
    const mirror = root.querySelector<HTMLElement>('.url-mirror')!;
    Object.defineProperty(field, 'scrollLeft', { configurable: true, value: 120 });
    let mirrored = 0;
    Object.defineProperty(mirror, 'scrollLeft', { configurable: true, get: () => mirrored, set: (v: number) => (mirrored = v) });
    field.dispatchEvent(new KeyboardEvent('keyup'));
    expect(mirrored).toBe(0);
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(mirrored).toBe(120);
  });
});
