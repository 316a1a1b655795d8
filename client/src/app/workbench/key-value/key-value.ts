/**
 * The editable table of key/value rows (params, headers, URL-encoded fields, form-data parts).
 * Stateless: it shows `rows` and emits a complete new list on every edit, which the owner
 * feeds back. Rows are identified by position. An editable table ends in one empty row to type
 * into; its first keystroke makes it a real row. Rows are removed only by their Remove button.
 * Chosen files are not row data: they go out on `fileChange` for the owner to keep.
 */
import { ChangeDetectionStrategy, Component, computed, input, output } from '@angular/core';
import { KeyValueRow, emptyRow } from '../../core/model/request';

/** A file chosen (or the chooser cleared) for the row at `index`. */
export interface KeyValueFileChange {
  index: number;
  file: File | null;
}

@Component({
  selector: 'app-key-value',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './key-value.html',
})
export class KeyValueComponent {
  readonly rows = input<readonly KeyValueRow[]>([]);
  /** Multipart mode: a Type column and file choosers. */
  readonly files = input(false);
  readonly readonly = input(false);
  /** Row index to the name of the file held for that row. */
  readonly fileNames = input<ReadonlyMap<number, string>>(new Map());

  readonly rowsChange = output<KeyValueRow[]>();
  readonly fileChange = output<KeyValueFileChange>();

  /** The rows shown: `rows`, and when editable one trailing empty row. */
  readonly display = computed<readonly KeyValueRow[]>(() => (this.readonly() ? this.rows() : [...this.rows(), this.empty()]));

  /** A new empty row; typed "text" in multipart mode. */
  empty(): KeyValueRow {
    return emptyRow(this.files());
  }

  /** Writes fields over the row at `index`; at or past the end, over a new empty row. */
  patch(index: number, changes: Partial<KeyValueRow>): void {
    const rows = [...this.rows()];
    if (index >= rows.length) rows.push({ ...this.empty(), ...changes });
    else rows[index] = { ...rows[index], ...changes };
    this.rowsChange.emit(rows);
  }

  remove(index: number): void {
    this.rowsChange.emit(this.rows().filter((_, i) => i !== index));
  }

  /** Reports the first chosen file (or none); a chosen file's name becomes the row's value. */
  pickFile(index: number, event: Event): void {
    const file = (event.target as HTMLInputElement | null)?.files?.[0] ?? null;
    this.fileChange.emit({ index, file });
    if (file) this.patch(index, { value: file.name });
  }

  protected isTrailing(index: number): boolean {
    return !this.readonly() && index === this.rows().length;
  }

  protected isFileRow(row: KeyValueRow, index: number): boolean {
    return this.files() && row.type === 'file' && !this.isTrailing(index);
  }

  protected text(event: Event): string {
    return (event.target as HTMLInputElement).value;
  }

  protected checked(event: Event): boolean {
    return (event.target as HTMLInputElement).checked;
  }

  protected rowType(event: Event): 'text' | 'file' {
    return (event.target as HTMLSelectElement).value === 'file' ? 'file' : 'text';
  }
}
