import { Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { KeyValueRow } from '../../core/model/request';
import { KeyValueComponent, KeyValueFileChange } from './key-value';

// The owner of a controlled table: it writes every emitted list back, as the builder does.
@Component({
  imports: [KeyValueComponent],
  template: `<app-key-value
    [rows]="rows()"
    [files]="files()"
    [readonly]="readonly()"
    [fileNames]="fileNames()"
    (rowsChange)="emitted.push($event); rows.set($event)"
    (fileChange)="fileEvents.push($event)"
  />`,
})
class Host {
  readonly rows = signal<KeyValueRow[]>([]);
  readonly files = signal(false);
  readonly readonly = signal(false);
  readonly fileNames = signal<ReadonlyMap<number, string>>(new Map());
  readonly emitted: KeyValueRow[][] = [];
  readonly fileEvents: KeyValueFileChange[] = [];
}

const row = (key: string, value = '', extra: Partial<KeyValueRow> = {}): KeyValueRow => ({
  key,
  value,
  description: '',
  enabled: true,
  ...extra,
});

// The texts beside a file chooser: the pill, then the file name.
const spans = (chooser: HTMLInputElement) => [...chooser.closest('label')!.querySelectorAll('span')].map((s) => s.textContent);

function render(init: Partial<{ rows: KeyValueRow[]; files: boolean; readonly: boolean; fileNames: Map<number, string> }> = {}) {
  const fixture = TestBed.createComponent(Host);
  const host = fixture.componentInstance;
  if (init.rows) host.rows.set(init.rows);
  if (init.files !== undefined) host.files.set(init.files);
  if (init.readonly !== undefined) host.readonly.set(init.readonly);
  if (init.fileNames) host.fileNames.set(init.fileNames);
  fixture.detectChanges();
  const root = fixture.nativeElement as HTMLElement;
  const trs = () => [...root.querySelectorAll<HTMLTableRowElement>('tbody tr')];
  const labelled = <T extends HTMLElement>(label: string) => root.querySelector<T>(`[aria-label="${label}"]`);
  const typeInto = (label: string, text: string) => {
    const el = labelled<HTMLInputElement>(label)!;
    el.value = text;
    el.dispatchEvent(new Event('input'));
    fixture.detectChanges();
    return el;
  };
  return { fixture, host, root, trs, labelled, typeInto };
}

describe('KeyValueComponent', () => {
  it('shows one empty row in an empty editable table, with placeholders and no check box or Remove', () => {
    const { trs, root } = render();
    expect(trs()).toHaveLength(1);
    const inputs = [...trs()[0].querySelectorAll<HTMLInputElement>('input')];
    expect(inputs.map((i) => [i.getAttribute('aria-label'), i.placeholder])).toEqual([
      ['Key 1', 'Key'],
      ['Value 1', 'Value'],
      ['Description 1', 'Description'],
    ]);
    expect(root.querySelector('tbody button')).toBeNull();
    expect([...root.querySelectorAll('thead th')].map((th) => th.textContent!.trim())).toEqual([
      'Enabled',
      'Key',
      'Value',
      'Description',
      'Remove',
    ]);
  });

  it('makes the trailing row real on the first keystroke, keeps the focus, and shows a new empty row', () => {
    const { host, trs, typeInto, labelled } = render();
    labelled<HTMLInputElement>('Key 1')!.focus();
    const key = typeInto('Key 1', 'a');
    expect(host.emitted).toEqual([[{ key: 'a', value: '', description: '', enabled: true }]]);
    expect(trs()).toHaveLength(2);
    expect(document.activeElement).toBe(key);
    expect(labelled('Key 1')).toBe(key);
    expect(key.placeholder).toBe('');
    expect(labelled<HTMLInputElement>('Key 2')!.placeholder).toBe('Key');
    expect(labelled('Enable a')).not.toBeNull();
    expect(labelled('Remove a')).not.toBeNull();
  });

  it('edits each field of a row in place and keeps rows that became empty', () => {
    const { host, typeInto } = render({ rows: [row('a', '1'), row('b', '2')] });
    typeInto('Value 2', '22');
    typeInto('Description 1', 'note');
    typeInto('Key 2', '');
    typeInto('Value 2', '');
    expect(host.rows()).toEqual([row('a', '1', { description: 'note' }), row('', '')]);
  });

  it('unchecks a row in place and removes only by the Remove button', () => {
    const { host, fixture, labelled } = render({ rows: [row('a', '1'), row(''), row('c', '3')] });
    const box = labelled<HTMLInputElement>('Enable a')!;
    box.checked = false;
    box.dispatchEvent(new Event('change'));
    fixture.detectChanges();
    expect(host.rows()).toEqual([row('a', '1', { enabled: false }), row(''), row('c', '3')]);
    labelled<HTMLButtonElement>('Remove row')!.click();
    fixture.detectChanges();
    expect(host.rows()).toEqual([row('a', '1', { enabled: false }), row('c', '3')]);
    expect(labelled('Enable row')).toBeNull();
  });

  it('read-only: only the given rows, disabled controls, no placeholders and no Remove', () => {
    const { trs, root } = render({
      readonly: true,
      files: true,
      rows: [row('a', '1', { enabled: false }), row('up', 'a.png', { type: 'file' })],
      fileNames: new Map([[1, 'a.png']]),
    });
    expect(trs()).toHaveLength(2);
    const boxes = [...root.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    expect(boxes.map((b) => [b.getAttribute('aria-label'), b.checked, b.disabled])).toEqual([
      ['Enable a', false, true],
      ['Enable up', true, true],
    ]);
    const texts = [...root.querySelectorAll<HTMLInputElement>('input:not([type])')];
    expect(texts.every((t) => t.readOnly && t.placeholder === '')).toBe(true);
    expect([...root.querySelectorAll<HTMLSelectElement>('select')].map((s) => [s.disabled, s.value])).toEqual([
      [true, 'text'],
      [true, 'file'],
    ]);
    const file = root.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect([file.getAttribute('aria-label'), file.disabled]).toEqual(['File for up', true]);
    expect(spans(file)).toEqual(['Choose file', 'a.png']);
    expect(root.querySelector('tbody button')).toBeNull();
  });

  it('multipart: choosing File in the trailing row makes a file row without a file', () => {
    const { host, fixture, root, labelled } = render({ files: true });
    expect(host.emitted).toEqual([]);
    const select = labelled<HTMLSelectElement>('Type 1')!;
    select.value = 'file';
    select.dispatchEvent(new Event('change'));
    fixture.detectChanges();
    expect(host.rows()).toEqual([{ key: '', value: '', description: '', enabled: true, type: 'file' }]);
    const chooser = labelled<HTMLInputElement>('File for row 1')!;
    expect(spans(chooser)).toEqual(['Choose file', 'No file chosen']);
    expect(labelled('Value 1')).toBeNull();
    // The new trailing row is a text row again.
    expect(labelled<HTMLSelectElement>('Type 2')!.value).toBe('text');
    expect(root.querySelectorAll('input[type="file"]')).toHaveLength(1);
  });

  it('reports a chosen file with its row and names the row after it; a cleared chooser changes no row', () => {
    const rows = [row('a'), row('avatar', 'old.png', { type: 'file' })];
    const { host, fixture, labelled } = render({ files: true, rows });
    const chooser = labelled<HTMLInputElement>('File for avatar')!;
    const png = new File(['x'], 'a.png', { type: 'image/png' });
    const choose = (files: File[]) => {
      Object.defineProperty(chooser, 'files', { configurable: true, value: files });
      chooser.dispatchEvent(new Event('change'));
      fixture.detectChanges();
    };
    choose([png]);
    expect(host.fileEvents).toEqual([{ index: 1, file: png }]);
    expect(host.rows()[1]).toEqual(row('avatar', 'a.png', { type: 'file' }));
    choose([]);
    expect(host.fileEvents[1]).toEqual({ index: 1, file: null });
    expect(host.emitted).toHaveLength(1);
    expect(host.rows()[1].value).toBe('a.png');
  });

  it('shows the held file name for its row', () => {
    const { host, fixture, labelled } = render({ files: true, rows: [row('f', 'x.bin', { type: 'file' })] });
    const shown = () => labelled('File for f')!.closest('label')!.querySelector('.kv-file-name')!.textContent;
    expect(shown()).toBe('No file chosen');
    host.fileNames.set(new Map([[0, 'x.bin']]));
    fixture.detectChanges();
    expect(shown()).toBe('x.bin');
  });

  it('patches past the end by appending to a copy of the rows', () => {
    const fixture = TestBed.createComponent(KeyValueComponent);
    fixture.componentRef.setInput('files', true);
    const given = [row('a')];
    fixture.componentRef.setInput('rows', given);
    const out: KeyValueRow[][] = [];
    fixture.componentInstance.rowsChange.subscribe((r) => out.push(r));
    fixture.componentInstance.patch(5, { value: 'v' });
    fixture.componentInstance.remove(0);
    expect(out).toEqual([[row('a'), row('', 'v', { type: 'text' })], []]);
    expect(given).toEqual([row('a')]);
  });
});
