import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';
import { type SavePlace, collectionChoices, folderChoices } from './save-places';

export interface SaveTargetData {
  /** The request's name, as the tab shows it. */
  name: string;
  collections: readonly CollectionRecord[];
  items: readonly CollectionItem[];
}

/**
 * Asks where an unsaved request goes: a collection and, if wanted, one of its folders.
 * Closes with the place, or with nothing when cancelled.
 */
@Component({
  selector: 'app-save-target-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <form class="vl-dialog" (submit)="$event.preventDefault(); submit()">
      <h2 id="st-title" class="vl-dialog-title">Save to a collection</h2>
      @if (collections.length === 0) {
        <p class="vl-dialog-message">This workspace has no collection yet. Create one in the Collections pane, then save again.</p>
        <div class="vl-dialog-actions vl-dialog-actions-tight">
          <button type="button" class="vl-dialog-cancel" (click)="ref.close()">Close</button>
        </div>
      } @else {
        <p class="vl-dialog-message">"{{ data.name }}" is saved as a new request in the place you choose.</p>
        <label class="vl-label">
          Collection
          <select class="vl-select" [value]="collectionId()" (change)="pickCollection($event)">
            @for (c of collections; track c.id) {
              <option [value]="c.id" [selected]="c.id === collectionId()">{{ c.name }}</option>
            }
          </select>
        </label>
        <label class="vl-label">
          Folder (optional)
          <select class="vl-select" (change)="pickFolder($event)">
            <option value="" [selected]="folderId() === null">None: at the top of the collection</option>
            @for (f of folders(); track f.id) {
              <option [value]="f.id" [selected]="f.id === folderId()">{{ f.path }}</option>
            }
          </select>
        </label>
        <div class="vl-dialog-actions vl-dialog-actions-tight">
          <button type="button" class="vl-dialog-cancel" (click)="ref.close()">Cancel</button>
          <button type="submit" class="vl-dialog-confirm vl-dialog-submit">Save</button>
        </div>
      }
    </form>
  `,
})
export class SaveTargetDialogComponent {
  protected readonly data = inject<SaveTargetData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<SavePlace>>(DialogRef);
  protected readonly collections = collectionChoices(this.data.collections);
  protected readonly collectionId = signal(this.collections[0]?.id ?? 0);
  protected readonly folderId = signal<number | null>(null);
  protected readonly folders = computed(() => folderChoices(this.data.items, this.collectionId()));

  protected pickCollection(event: Event): void {
    this.collectionId.set(Number((event.target as HTMLSelectElement).value));
    this.folderId.set(null);
  }

  protected pickFolder(event: Event): void {
    const value = (event.target as HTMLSelectElement).value;
    this.folderId.set(value === '' ? null : Number(value));
  }

  protected submit(): void {
    if (this.collectionId() > 0) this.ref.close({ collectionId: this.collectionId(), parentId: this.folderId() });
  }
}
