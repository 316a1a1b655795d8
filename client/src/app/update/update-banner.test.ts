import { TestBed } from '@angular/core/testing';
import { UpdateBannerComponent } from './update-banner';
import { UpdateInfo } from './update.service';

type Invoke = (cmd: string) => Promise<unknown>;

function installDesktop(invoke: Invoke) {
  const fake = vi.fn(invoke);
  (globalThis as { __VELMORA__?: unknown }).__VELMORA__ = { core: { invoke: fake } };
  return fake;
}

const offer = (extra: Partial<UpdateInfo> = {}): UpdateInfo => ({
  version: '2.1.0',
  current: '1.0.0',
  notes: null,
  mobile: false,
  ...extra,
});

describe('UpdateBannerComponent', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    delete (globalThis as { __VELMORA__?: unknown }).__VELMORA__;
    vi.useRealTimers();
  });

  async function render() {
    const fixture = TestBed.createComponent(UpdateBannerComponent);
    fixture.detectChanges();
    await vi.advanceTimersByTimeAsync(5_000);
    fixture.detectChanges();
    const root = fixture.nativeElement as HTMLElement;
    const card = () => root.querySelector<HTMLElement>('[role="status"]');
    const buttons = () => Array.from(root.querySelectorAll<HTMLButtonElement>('button'));
    const lines = () => Array.from(card()?.querySelectorAll<HTMLElement>('.flex-1 > div') ?? []).map((d) => d.textContent);
    const settle = async () => {
      await vi.advanceTimersByTimeAsync(0);
      fixture.detectChanges();
    };
    return { fixture, card, buttons, lines, settle };
  }

  it('shows nothing in a browser', async () => {
    const { card } = await render();
    expect(card()).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('draws the offer: heading, detail line and both ways out', async () => {
    const cases: { name: string; notes: string | null; detail: string }[] = [
      { name: 'no notes', notes: null, detail: 'You have 1.0.0.' },
      { name: 'empty notes', notes: '', detail: 'You have 1.0.0.' },
      { name: 'notes after one space', notes: 'Faster sends.', detail: 'You have 1.0.0. Faster sends.' },
      { name: 'markup shown as written', notes: '<b>bold</b>\nnext line', detail: 'You have 1.0.0. <b>bold</b>\nnext line' },
    ];
    for (const c of cases) {
      installDesktop(async () => offer({ notes: c.notes }));
      const { card, buttons, lines, fixture } = await render();
      expect(card()?.getAttribute('aria-live'), c.name).toBe('polite');
      expect(lines(), c.name).toEqual(['Velmora 2.1.0 is available', c.detail]);
      expect(card()?.querySelector('b'), c.name).toBeNull();
      expect(card()?.querySelector('[aria-hidden="true"]')?.className, c.name).toContain('bg-ac');
      expect(
        buttons().map((b) => [b.getAttribute('aria-label'), b.textContent?.trim(), b.disabled, b.type]),
        c.name,
      ).toEqual([
        ['Later', '×', false, 'button'],
        [null, 'Update and restart', false, 'button'],
        [null, 'Later', false, 'button'],
      ]);
      fixture.destroy();
      TestBed.resetTestingModule();
    }
  });

  it('while installing: one disabled button; a failure brings the card back with its error line', async () => {
    let rejectInstall: (reason: unknown) => void = () => undefined;
    installDesktop((cmd) => (cmd === 'update_check' ? Promise.resolve(offer()) : new Promise((_, reject) => (rejectInstall = reject))));
    const { buttons, lines, settle } = await render();
    buttons()[1].click();
    await settle();
    expect(buttons().map((b) => [b.textContent?.trim(), b.disabled])).toEqual([['Downloading…', true]]);
    await vi.advanceTimersByTimeAsync(21_600_000);
    rejectInstall('`Download request failed with status: 404 Not Found`');
    await settle();
    expect(lines()).toEqual(['Velmora 2.1.0 is available', 'You have 1.0.0.', '`Download request failed with status: 404 Not Found`']);
    expect(buttons().map((b) => b.textContent?.trim())).toEqual(['×', 'Update and restart', 'Later']);
  });

  it('Later and the close button both put the offer off', async () => {
    for (const which of [0, 2]) {
      installDesktop(async () => offer());
      const { buttons, card, settle, fixture } = await render();
      buttons()[which].click();
      await settle();
      expect(card(), `button ${which}`).toBeNull();
      await vi.advanceTimersByTimeAsync(21_600_000);
      fixture.detectChanges();
      expect(card(), `button ${which}, after the next check`).toBeNull();
      fixture.destroy();
      TestBed.resetTestingModule();
    }
  });

  it('uses the mobile labels for a mobile record', async () => {
    installDesktop((cmd) => (cmd === 'update_check' ? Promise.resolve(offer({ mobile: true })) : new Promise(() => undefined)));
    const { buttons, settle } = await render();
    expect(buttons()[1].textContent?.trim()).toBe('Download update');
    buttons()[1].click();
    await settle();
    expect(buttons()[0].textContent?.trim()).toBe('Opening…');
  });
});
