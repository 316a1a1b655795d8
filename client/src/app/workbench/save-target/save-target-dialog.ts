import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, ElementRef, afterNextRender, computed, inject, signal, viewChild } from '@angular/core';
import { MAX_COLLECTION_NAME } from '../../core/limits';
import type { CollectionItem, CollectionRecord } from '../../core/model/collection-list';
import { type SaveTarget, collectionChoices, folderChoices } from './save-places';

export interface SaveTargetData {
  /** The request's name, as the tab shows it: what the name field starts with. */
  name: string;
  collections: readonly CollectionRecord[];
  items: readonly CollectionItem[];
}

/**
 * Asks what an unsaved request is called and where it goes: a name, held to the rules of
 * every item's name (not blank, at most 150 characters), a collection and, if wanted, one of
 * its folders. Closes with the trimmed name and the place, or with nothing when cancelled.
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
        <p class="vl-dialog-message">It is saved as a new request in the place you choose.</p>
        <label class="vl-label">
          Name
          <input
            #nameField
            class="vl-input"
            type="text"
            autocomplete="off"
            [attr.maxlength]="maxName"
            [value]="name()"
            (input)="onName($event)"
          />
        </label>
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
          <button type="submit" class="vl-dialog-confirm vl-dialog-submit" [disabled]="!name().trim()">Save</button>
        </div>
      }
    </form>
  `,
})
export class SaveTargetDialogComponent {
  protected readonly data = inject<SaveTargetData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<SaveTarget>>(DialogRef);
  protected readonly maxName = MAX_COLLECTION_NAME;
  protected readonly name = signal(this.data.name);
  protected readonly collections = collectionChoices(this.data.collections);
  protected readonly collectionId = signal(this.collections[0]?.id ?? 0);
  protected readonly folderId = signal<number | null>(null);
  protected readonly folders = computed(() => folderChoices(this.data.items, this.collectionId()));
  private readonly nameField = viewChild<ElementRef<HTMLInputElement>>('nameField');

  constructor() {
    // The name starts as the tab's (often its address), ready to be typed over.
    afterNextRender(() => {
      const field = this.nameField()?.nativeElement;
      field?.focus();
      field?.select();
    });
  }

  protected onName(event: Event): void {
    this.name.set((event.target as HTMLInputElement).value);
  }

  protected pickCollection(event: Event): void {
    this.collectionId.set(Number((event.target as HTMLSelectElement).value));
    this.folderId.set(null);
  }

  protected pickFolder(event: Event): void {
    const value = (event.target as HTMLSelectElement).value;
    this.folderId.set(value === '' ? null : Number(value));
  }

  protected submit(): void {
    const name = this.name().trim();
    if (name && this.collectionId() > 0) this.ref.close({ collectionId: this.collectionId(), parentId: this.folderId(), name });
  }
}
