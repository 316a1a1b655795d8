import { TestBed } from '@angular/core/testing';
import { ToastService } from './toast.service';

describe('ToastService', () => {
  let toasts: ToastService;

  beforeEach(() => {
    vi.useFakeTimers();
    toasts = TestBed.inject(ToastService);
  });
  afterEach(() => vi.useRealTimers());

  it('numbers toasts from 1 and removes each after 4500 ms', () => {
    toasts.ok('Saved.');
    vi.advanceTimersByTime(1000);
    toasts.error('Saved.');
    expect(toasts.toasts()).toEqual([
      { id: 1, text: 'Saved.', kind: 'ok' },
      { id: 2, text: 'Saved.', kind: 'error' },
    ]);
    vi.advanceTimersByTime(3500);
    expect(toasts.toasts().map((t) => t.id)).toEqual([2]);
    vi.advanceTimersByTime(1000);
    expect(toasts.toasts()).toEqual([]);
  });

  it('a toast closed by hand: its timer later removes nothing else', () => {
    toasts.ok('one');
    toasts.dismiss(1);
    vi.advanceTimersByTime(1000);
    toasts.ok('two');
    vi.advanceTimersByTime(3500);
    expect(toasts.toasts()).toEqual([{ id: 2, text: 'two', kind: 'ok' }]);
  });
});
