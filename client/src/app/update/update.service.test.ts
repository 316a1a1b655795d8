import { TestBed } from '@angular/core/testing';
import { CHECK_INTERVAL_MS, UpdateInfo, UpdateService } from './update.service';

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

function installDesktop(invoke: Invoke) {
  const fake = vi.fn(invoke);
  (globalThis as { __VELMORA__?: unknown }).__VELMORA__ = { core: { invoke: fake } };
  return fake;
}

const offer = (version: string, extra: Partial<UpdateInfo> = {}): UpdateInfo => ({
  version,
  current: '1.0.0',
  notes: null,
  mobile: false,
  ...extra,
});

describe('UpdateService', () => {
  let updates: UpdateService;

  beforeEach(() => {
    vi.useFakeTimers();
    updates = TestBed.inject(UpdateService);
  });
  afterEach(() => {
    delete (globalThis as { __VELMORA__?: unknown }).__VELMORA__;
    vi.useRealTimers();
  });

  it('in a browser arms nothing, however often it is started', async () => {
    updates.start();
    updates.start();
    expect(vi.getTimerCount()).toBe(0);
    const invoke = installDesktop(async () => offer('2.0.0'));
    await vi.advanceTimersByTimeAsync(2 * CHECK_INTERVAL_MS);
    expect(invoke).not.toHaveBeenCalled();
    expect(updates.available()).toBeNull();
  });

  it('checks 5 s after start, then every 6 hours counted from start; a second start arms nothing', async () => {
    const invoke = installDesktop(async () => null);
    updates.start();
    updates.start();
    await vi.advanceTimersByTimeAsync(4_999);
    expect(invoke).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenLastCalledWith('update_check');
    await vi.advanceTimersByTimeAsync(21_600_000 - 5_000 - 1);
    expect(invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(21_600_000);
    expect(invoke).toHaveBeenCalledTimes(3);
  });

  it('keeps the offer only while checks report a version that was not put off', async () => {
    let answer: () => Promise<unknown> = async () => offer('2.1.0');
    installDesktop(() => answer());
    const steps: { name: string; answer: () => Promise<unknown>; dismiss?: boolean; shown: string | null }[] = [
      { name: 'a record shows', answer: async () => offer('2.1.0'), shown: '2.1.0' },
      { name: 'null hides', answer: async () => null, shown: null },
      { name: 'shown again', answer: async () => offer('2.1.0'), shown: '2.1.0' },
      { name: 'a failure hides silently', answer: () => Promise.reject('error sending request for url (x)'), shown: null },
      { name: 'put off', answer: async () => offer('2.1.0'), dismiss: true, shown: null },
      { name: 'the put-off version stays hidden', answer: async () => offer('2.1.0'), shown: null },
      { name: 'a newer one shows', answer: async () => offer('2.1.1'), shown: '2.1.1' },
      { name: 'put that off too', answer: async () => offer('2.2.0'), dismiss: true, shown: null },
      { name: 'only the last put-off version is remembered', answer: async () => offer('2.1.0'), shown: '2.1.0' },
    ];
    for (const step of steps) {
      answer = step.answer;
      await updates.check();
      if (step.dismiss) updates.dismiss();
      expect(updates.available()?.version ?? null, step.name).toBe(step.shown);
    }
  });

  it('shows the install failure text unchanged, or the fixed sentence for anything else', async () => {
    const cases: { name: string; rejection: unknown; error: string }[] = [
      { name: 'a text', rejection: 'You already have the latest version.', error: 'You already have the latest version.' },
      { name: 'not a text', rejection: { code: 1 }, error: 'The update could not be installed. Please try again later.' },
      { name: 'an empty text', rejection: '', error: '' },
    ];
    for (const c of cases) {
      installDesktop(async (cmd) => {
        if (cmd === 'update_check') return offer('2.0.0');
        throw c.rejection;
      });
      await updates.check();
      await updates.install();
      expect(updates.error(), c.name).toBe(c.error);
      expect(updates.installing(), c.name).toBe(false);
      expect(updates.available()?.version, c.name).toBe('2.0.0');
    }
  });

  it('stays installing on the desktop while checks make no call; mobile comes back when done', async () => {
    const invoke = installDesktop(async (cmd) => (cmd === 'update_check' ? offer('2.0.0') : new Promise(() => undefined)));
    await updates.check();
    void updates.install();
    expect(updates.installing()).toBe(true);
    await updates.check();
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(['update_check', 'update_install']);
    expect(invoke).toHaveBeenLastCalledWith('update_install');

    TestBed.resetTestingModule();
    const mobile = TestBed.inject(UpdateService);
    installDesktop(async (cmd) => (cmd === 'update_check' ? offer('2.0.0', { mobile: true }) : null));
    await mobile.check();
    await mobile.install();
    expect(mobile.installing()).toBe(false);
    expect(mobile.available()?.version).toBe('2.0.0');
  });

  it('empties the error line on a new install and on dismiss, never on a check', async () => {
    let fail = true;
    installDesktop(async (cmd) => {
      if (cmd === 'update_check') return offer('2.0.0');
      if (fail) throw 'The signature verification failed';
      return new Promise(() => undefined);
    });
    await updates.check();
    await updates.install();
    await updates.check();
    expect(updates.error()).toBe('The signature verification failed');
    fail = false;
    void updates.install();
    expect(updates.error()).toBe('');
    fail = true;
    TestBed.resetTestingModule();
    const again = TestBed.inject(UpdateService);
    await again.check();
    await again.install();
    again.dismiss();
    expect(again.error()).toBe('');
    expect(again.available()).toBeNull();
  });

  it('does nothing without an offer or outside the desktop', async () => {
    const invoke = installDesktop(async () => null);
    await updates.install();
    expect(invoke).not.toHaveBeenCalled();
    delete (globalThis as { __VELMORA__?: unknown }).__VELMORA__;
    await updates.check();
    expect(updates.available()).toBeNull();
  });
});
