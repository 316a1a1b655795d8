import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { TestBed } from '@angular/core/testing';
import { Subject, of, throwError } from 'rxjs';
import type { ApiReply } from '../../core/api/api-types';
import { ToastService } from '../../core/toast/toast.service';
import { EnvironmentService } from '../environments/environment.service';
import { TransferService } from '../transfer/transfer.service';
import { ImportDialogComponent, type ImportDialogData } from './import-dialog';

// The dialog's members the view calls.
interface Dialog {
  onInput(event: Event): void;
  submit(): void;
  chosen(event: Event): void;
  busy(): boolean;
  text(): string;
}

function setUp() {
  const posted: string[] = [];
  const pending = new Subject<ApiReply<unknown>>();
  const transfer = {
    importText: vi.fn((_: number, text: string) => (posted.push(`text ${text.slice(0, 12)}`), pending)),
    importData: vi.fn((_: number, data: unknown) => (posted.push(`data ${JSON.stringify(data)}`), pending)),
  };
  const environments = {
    create: vi.fn((_: number, name: string, variables: unknown[]) => {
      posted.push(`environment ${name}`);
      return of({ data: { id: 9, name, scope: 'environment', version: 1, updated_by_name: null, variables } });
    }),
  };
  const ref = { close: vi.fn() };
  const data: ImportDialogData = { workspaceId: 5, imported: vi.fn(), openRequest: vi.fn() };
  TestBed.configureTestingModule({
    providers: [
      { provide: TransferService, useValue: transfer },
      { provide: EnvironmentService, useValue: environments },
      { provide: DIALOG_DATA, useValue: data },
      { provide: DialogRef, useValue: ref },
    ],
  });
  const fixture = TestBed.createComponent(ImportDialogComponent);
  fixture.detectChanges();
  const dialog = fixture.componentInstance as unknown as Dialog;
  const paste = (text: string) => {
    dialog.onInput({ target: { value: text } } as unknown as Event);
    dialog.submit();
  };
  const toasts = () =>
    TestBed.inject(ToastService)
      .toasts()
      .map((t) => `${t.kind}: ${t.text}`);
  return { dialog, paste, posted, pending, ref, data, toasts, environments };
}

describe('the import dialog', () => {
  it('opens a pasted cURL command as a new tab and sends nothing', () => {
    const { paste, posted, ref, data, toasts } = setUp();
    paste("curl -F 'f=@/etc/passwd' https://api.test/upload");
    expect(posted).toEqual([]);
    expect(data.openRequest).toHaveBeenCalledWith(
      expect.objectContaining({ url: 'https://api.test/upload', method: 'POST' }),
      'api.test/upload',
    );
    expect(toasts()).toEqual(['ok: cURL opened in a new tab. Save it into a collection when ready.']);
    expect(ref.close).toHaveBeenCalled();
  });

  it('stores an environment file as a new environment', () => {
    const { paste, posted, data, toasts, environments } = setUp();
    paste('{"name":"Live","values":[{"key":"a","value":"1"},{"key":"b","value":"2"}]}');
    expect(posted).toEqual(['environment Live']);
    expect(environments.create.mock.calls[0][2]).toEqual([
      { key: 'a', value: '1', type: 'default', enabled: true, description: '' },
      { key: 'b', value: '2', type: 'default', enabled: true, description: '' },
    ]);
    expect(toasts()).toEqual(['ok: Environment "Live" imported with 2 variables.']);
    expect(data.imported).toHaveBeenCalled();
  });

  it('is busy while the backend imports, and shows its message or "Imported."', () => {
    const { dialog, paste, posted, pending, ref, data, toasts } = setUp();
    paste('openapi: 3.0.0\ninfo: {title: x}');
    expect(posted).toEqual(['text openapi: 3.0']);
    expect(dialog.busy()).toBe(true);
    dialog.submit();
    expect(posted).toHaveLength(1);
    pending.next({ data: {} });
    expect(dialog.busy()).toBe(false);
    expect(toasts()).toEqual(['ok: Imported.']);
    expect(data.imported).toHaveBeenCalled();
    expect(ref.close).toHaveBeenCalled();
  });

  it('a refused import keeps the dialog open with its text', () => {
    const { dialog, paste, pending, ref, data, toasts } = setUp();
    paste('{"info":{"name":"C"},"item":[]}');
    pending.error({ status: 422, error: { message: 'This file is not a format Velmora can import.' } });
    expect(dialog.busy()).toBe(false);
    expect(toasts()).toEqual(['error: This file is not a format Velmora can import.']);
    expect(dialog.text()).toBe('{"info":{"name":"C"},"item":[]}');
    expect(ref.close).not.toHaveBeenCalled();
    expect(data.imported).not.toHaveBeenCalled();
  });

  it.each([
    [10_485_760, ['data {"a":1}']],
    [10_485_761, []],
  ])('a file of %s bytes is read only within the limit', async (size, want) => {
    const { dialog, posted, toasts } = setUp();
    const file = new File(['{"a":1}'], 'c.json');
    Object.defineProperty(file, 'size', { value: size });
    const input = { files: [file], value: 'c.json' };
    dialog.chosen({ target: input } as unknown as Event);
    expect(input.value).toBe('');
    await vi.waitFor(() => expect(posted.length + toasts().length).toBeGreaterThan(0));
    expect(posted).toEqual(want);
    if (want.length === 0) expect(toasts()).toEqual(['error: That file is larger than 10 MB.']);
  });

  it('a failed environment store shows the error text', () => {
    const { paste, environments, toasts, ref } = setUp();
    environments.create.mockReturnValueOnce(throwError(() => ({ status: 0, error: null })));
    paste('{"values":[]}');
    expect(toasts()).toEqual(['error: Cannot reach the server. Check your connection and try again.']);
    expect(ref.close).not.toHaveBeenCalled();
  });
});
