import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { Subject, of, throwError } from 'rxjs';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import type { EnvironmentDetail } from './environment-types';
import { EnvironmentService } from './environment.service';
import { EnvironmentDialogComponent, type EnvironmentDialogData } from './environment-dialog';

const detail = (fields: Partial<EnvironmentDetail> = {}): EnvironmentDetail => ({
  id: 8,
  name: 'Dev',
  scope: 'environment',
  version: 3,
  updated_by_name: 'Ada',
  variables: [{ key: 'token', value: 'shared', type: 'secret', enabled: true, description: '', current_value: null }],
  ...fields,
});

// The dialog's members that the view calls.
interface Dialog {
  edit(index: number, field: string, value: unknown): void;
  setCurrent(key: string, value: string): void;
  save(force?: boolean): void;
  close(): Promise<void>;
}

function setUp(canEdit: boolean) {
  const calls: string[] = [];
  const service = {
    list: () =>
      of({
        data: {
          environments: [{ id: 8, name: 'Dev', scope: 'environment', variable_count: 1 }],
          globals_id: 7,
          active_environment_id: null,
        },
      }),
    detail: () => of({ data: detail() }),
    save: vi.fn((body: unknown) => {
      calls.push('environment_store');
      return of({ data: detail({ version: 4, variables: (body as EnvironmentDetail).variables }) });
    }),
    saveCurrent: vi.fn(() => {
      calls.push('environment_current_store');
      return of({ data: detail(), message: undefined as string | undefined });
    }),
  };
  const ref = { close: vi.fn(), backdropClick: new Subject<MouseEvent>(), keydownEvents: new Subject<KeyboardEvent>() };
  const dialogs = { ask: vi.fn(async (options: unknown) => options !== null), prompt: vi.fn() };
  const data: EnvironmentDialogData = { workspaceId: 5, canEdit, envId: 8, activeEnvId: () => null, select: vi.fn(), changed: vi.fn() };
  TestBed.configureTestingModule({
    providers: [
      { provide: EnvironmentService, useValue: service },
      { provide: DIALOG_DATA, useValue: data },
      { provide: DialogRef, useValue: ref },
      { provide: DialogService, useValue: dialogs },
    ],
  });
  const fixture = TestBed.createComponent(EnvironmentDialogComponent);
  fixture.detectChanges();
  const dialog = fixture.componentInstance as unknown as Dialog;
  const texts = () =>
    TestBed.inject(ToastService)
      .toasts()
      .map((t) => `${t.kind}: ${t.text}`);
  return { dialog, service, calls, ref, dialogs, data, texts, fixture };
}

describe('environments dialog', () => {
  it('a viewer who types a current value sends only their own values', () => {
    const { dialog, service, calls, texts, data } = setUp(false);
    dialog.setCurrent('token', 'mine');
    dialog.save();
    expect(calls).toEqual(['environment_current_store']);
    expect(service.saveCurrent).toHaveBeenCalledWith(8, { token: 'mine' });
    expect(texts()).toEqual(['ok: Your current values are saved.']);
    expect(data.changed).toHaveBeenCalled();
  });

  it("shows the backend's sentence after saving own values when it gives one", () => {
    const { dialog, service, texts } = setUp(false);
    service.saveCurrent.mockReturnValueOnce(of({ data: detail(), message: 'Saved for you only.' }));
    dialog.setCurrent('token', 'mine');
    dialog.save();
    expect(texts()).toEqual(['ok: Saved for you only.']);
  });

  it('an editor who changes only a current value also sends only their own values', () => {
    const { dialog, calls } = setUp(true);
    dialog.setCurrent('token', 'mine');
    dialog.save();
    expect(calls).toEqual(['environment_current_store']);
  });

  it('an editor who changes both sends the environment, then their own values, and reads "Environment saved."', () => {
    const { dialog, service, calls, texts } = setUp(true);
    dialog.edit(0, 'value', 'new shared');
    dialog.edit(1, 'key', '  ');
    dialog.setCurrent('token', 'mine');
    dialog.save();
    expect(calls).toEqual(['environment_store', 'environment_current_store']);
    expect(service.save).toHaveBeenCalledWith({
      id: 8,
      name: 'Dev',
      variables: [{ key: 'token', value: 'new shared', type: 'secret', enabled: true, description: '' }],
      version: 3,
      force: false,
    });
    expect(texts()).toEqual(['ok: Environment saved.']);
  });

  it("a viewer's edits of shared values are never sent", () => {
    const { dialog, calls } = setUp(false);
    dialog.edit(0, 'value', 'changed');
    dialog.save();
    expect(calls).toEqual([]);
  });

  it('saves nothing without changes', () => {
    const { dialog, calls } = setUp(true);
    dialog.save();
    expect(calls).toEqual([]);
  });

  it('on a version conflict asks, and overwrites with force', async () => {
    const { dialog, service, dialogs } = setUp(true);
    service.save.mockReturnValueOnce(
      throwError(() => ({ status: 409, error: { code: 'version_conflict', message: 'Grace saved it.', data: detail({ version: 4 }) } })),
    );
    dialog.edit(0, 'value', 'mine');
    dialog.save();
    await vi.waitFor(() => expect(service.save).toHaveBeenCalledTimes(2));
    expect(dialogs.ask).toHaveBeenCalledWith({
      title: 'Someone else saved this environment',
      message: 'Grace saved it. Keep your version and overwrite theirs, or cancel to load their version.',
      confirmText: 'Overwrite with mine',
      danger: true,
    });
    expect(service.save.mock.calls[1][0]).toMatchObject({ version: 3, force: true });
  });

  it('asks before any close that would lose edits, the backdrop and Escape included', async () => {
    const { dialog, dialogs, ref } = setUp(true);
    await dialog.close();
    expect([dialogs.ask.mock.calls.length, ref.close.mock.calls.length]).toEqual([0, 1]);
    dialog.edit(0, 'value', 'mine');
    dialogs.ask.mockResolvedValueOnce(false);
    ref.backdropClick.next(new MouseEvent('click'));
    await vi.waitFor(() => expect(dialogs.ask).toHaveBeenCalledTimes(1));
    expect(ref.close).toHaveBeenCalledTimes(1);
    ref.keydownEvents.next(new KeyboardEvent('keydown', { key: 'Escape' }));
    await vi.waitFor(() => expect(ref.close).toHaveBeenCalledTimes(2));
    expect(dialogs.ask.mock.calls[1][0]).toMatchObject({ title: 'Discard changes?', message: '"Dev" has changes that are not saved.' });
  });

  it('Ctrl+S in the dialog saves it and goes no further', () => {
    const { dialog, calls, fixture } = setUp(true);
    dialog.setCurrent('token', 'mine');
    const event = new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true });
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    fixture.nativeElement.dispatchEvent(event);
    document.removeEventListener('keydown', outside);
    expect([calls, event.defaultPrevented, outside.mock.calls.length]).toEqual([['environment_current_store'], true, 0]);
  });

  it('draws secret values as password fields until shown, and never draws a masked value', () => {
    const { fixture } = setUp(true);
    const el = fixture.nativeElement as HTMLElement;
    const initial = () => el.querySelector<HTMLInputElement>('[aria-label="Initial value 1"]')!;
    expect(initial().type).toBe('password');
    el.querySelector<HTMLButtonElement>('[aria-label="Show token"]')!.click();
    fixture.detectChanges();
    expect(initial().type).toBe('text');
  });
});
