import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import { FakeApi } from '../../../testing/fake-api';
import { OpenWorkspace } from '../workspace-page/open-workspace';
import { backupFileName } from './backup-date';
import { BackupPanelComponent } from './backup-panel';

// The page's busy flag and its quiet runner, as the panel uses them.
function pageState() {
  const busy = signal(false);
  return {
    id: signal(5),
    detail: signal({ workspace: { id: 5, name: 'Team Alpha', description: null, type: 'team' } }),
    busy,
    runQuiet<T>(action: Observable<T>, next: (v: T) => void, failed: (f: ApiFailure) => void): boolean {
      if (busy()) return false;
      busy.set(true);
      action.subscribe({
        next: (v) => {
          busy.set(false);
          next(v);
        },
        error: (f: ApiFailure) => {
          busy.set(false);
          failed(f);
        },
      });
      return true;
    },
  };
}

function setUp() {
  const api = new FakeApi();
  const dialogs = { ask: vi.fn(async () => true) };
  TestBed.configureTestingModule({
    providers: [
      { provide: ApiService, useValue: api },
      { provide: OpenWorkspace, useValue: pageState() },
      { provide: DialogService, useValue: dialogs },
    ],
  });
  const fixture = TestBed.createComponent(BackupPanelComponent);
  fixture.detectChanges();
  const input = fixture.nativeElement.querySelector('input[type=file]') as HTMLInputElement;
  const choose = (text: string) => {
    Object.defineProperty(input, 'files', { value: [new File([text], 'backup.json')], configurable: true });
    input.dispatchEvent(new Event('change'));
  };
  const texts = () =>
    TestBed.inject(ToastService)
      .toasts()
      .map((t) => `${t.kind}: ${t.text}`);
  const until = async (done: () => boolean) => {
    for (let i = 0; i < 50 && !done(); i++) await new Promise((r) => setTimeout(r, 0));
    fixture.detectChanges();
  };
  return { api, dialogs, fixture, input, choose, texts, until };
}

describe('backup file name', () => {
  it("uses today's date in UTC, also when the local day is already the next one", () => {
    expect(backupFileName('Team Alpha', new Date(Date.UTC(2026, 2, 5, 23, 30)))).toBe('Team Alpha backup 2026-03-05.velmora.json');
    expect(backupFileName('Team Alpha', new Date('2026-03-05T23:30:00-05:00'))).toBe('Team Alpha backup 2026-03-06.velmora.json');
  });
});

describe('restore', () => {
  it('refuses a file that is not JSON before asking or sending anything', async () => {
    const t = setUp();
    t.choose('name,value\na,b');
    await t.until(() => t.texts().length > 0);
    expect(t.texts()).toEqual(['error: That file is not JSON.']);
    expect(t.dialogs.ask).not.toHaveBeenCalled();
    expect(t.api.actions()).toEqual([]);
  });

  it('asks, sends the parsed backup, and starts no second restore while one runs', async () => {
    const t = setUp();
    t.choose('{"format":"velmora-backup","collections":[]}');
    await t.until(() => t.api.calls.length > 0);
    expect(t.dialogs.ask).toHaveBeenCalledWith({
      title: 'Restore this backup here?',
      message: 'Its collections and environments are added next to what is already in this workspace. Nothing is deleted.',
      confirmText: 'Restore',
    });
    const restore = [...t.fixture.nativeElement.querySelectorAll('button')].find((b: HTMLButtonElement) =>
      b.textContent?.includes('Restore'),
    );
    expect(restore.disabled).toBe(true);

    t.choose('{"second":true}');
    await t.until(() => false);
    expect(t.dialogs.ask).toHaveBeenCalledTimes(1);
    expect(t.api.answer('import_store', null, 'Restored 2 collections and 1 environment.')).toEqual({
      workspace_id: 5,
      data: { format: 'velmora-backup', collections: [] },
    });
    await t.until(() => false);
    expect(t.texts()).toEqual(['ok: Restored 2 collections and 1 environment.']);
    expect(t.api.calls).toEqual([]);
    expect(restore.disabled).toBe(false);

    t.choose('[1]');
    await t.until(() => t.api.calls.length > 0);
    t.api.fail('import_store', 422, { message: 'This file is not a format Velmora can import.' });
    await t.until(() => t.texts().length > 1);
    expect(t.texts()[1]).toBe('error: This file is not a format Velmora can import.');
  });

  it('downloads the backup and says secrets are not in it', () => {
    const t = setUp();
    const saved: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:b');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push(this.download);
    });
    const download = [...t.fixture.nativeElement.querySelectorAll('button')].find((b: HTMLButtonElement) =>
      b.textContent?.includes('Download backup'),
    );
    download.click();
    t.fixture.detectChanges();
    expect(download.disabled).toBe(true);
    expect(t.api.answer('export_workspace', { format: 'velmora-backup' })).toEqual({ workspace_id: 5 });
    t.fixture.detectChanges();
    expect(saved).toEqual([backupFileName('Team Alpha')]);
    expect(t.texts()).toEqual(['ok: Backup downloaded. Secret values are not in it.']);
    expect(download.disabled).toBe(false);
    vi.restoreAllMocks();
  });
});
