import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { overwriteQuestion, versionConflict } from '../../core/api/version-conflict';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import { AuthEditorComponent } from '../auth-editor/auth-editor';
import type { RequestAuth } from '../../core/model/auth';
import type { RequestScripts } from '../../core/model/request';
import { ScriptEditorComponent } from '../script-editor/script-editor';
import type { CollectionRecord } from '../../core/model/collection-list';
import { CollectionService } from '../collections-tree/collection.service';
import { type CollectionDraft, collectionDraftText, collectionSave, draftFromCollection } from './collection-draft';
import { MAX_COLLECTION_NAME } from '../../core/limits';

export type CollectionSettingsTab = 'general' | 'auth' | 'scripts';

/** What the workbench hands to the collection settings. */
export interface CollectionSettingsData {
  id: number;
  tab?: CollectionSettingsTab;
  workspaceId: number;
  /** The active environment, for the authorisation editor's lookups. */
  environmentId: number | null;
  /** False makes every field read-only and hides the footer. */
  canEdit: boolean;
  /** Called with each saved collection. */
  saved: (collection: CollectionRecord) => void;
}

const SECTIONS: { key: CollectionSettingsTab; label: string }[] = [
  { key: 'general', label: 'General' },
  { key: 'auth', label: 'Authorization' },
  { key: 'scripts', label: 'Scripts' },
];

/**
 * A collection's name, description, authorisation and scripts in three sections of one draft,
 * saved together with the version last loaded; a teammate's newer save is settled by the
 * user's choice between overwriting and taking theirs. × and Cancel ask before dropping
 * unsaved edits; Escape and the backdrop close at once, as every dialog does.
 */
@Component({
  selector: 'app-collection-settings',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [AuthEditorComponent, ScriptEditorComponent],
  templateUrl: './collection-settings.html',
})
export class CollectionSettingsComponent {
  protected readonly data = inject<CollectionSettingsData>(DIALOG_DATA);
  private readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly api = inject(CollectionService);
  private readonly dialogs = inject(DialogService);
  private readonly toasts = inject(ToastService);

  protected readonly sections = SECTIONS;
  protected readonly maxName = MAX_COLLECTION_NAME;
  protected readonly tab = signal<CollectionSettingsTab>(this.data.tab ?? 'general');
  protected readonly loaded = signal<CollectionRecord | null>(null);
  protected readonly draft = signal<CollectionDraft | null>(null);
  private readonly original = signal('');
  protected readonly saving = signal(false);
  protected readonly dirty = computed(() => {
    const draft = this.draft();
    return draft !== null && collectionDraftText(draft) !== this.original();
  });
  protected readonly title = computed(() => this.draft()?.name || 'Collection');

  constructor() {
    this.api.collection(this.data.id).subscribe({
      next: ({ data }) => this.take(data),
      error: (failure: ApiFailure) => {
        this.toasts.error(apiErrorMessage(failure));
        this.ref.close();
      },
    });
  }

  protected edit(change: Partial<CollectionDraft>): void {
    this.draft.update((d) => (d ? { ...d, ...change } : d));
  }

  protected setAuth(auth: RequestAuth): void {
    this.edit({ auth });
  }

  protected setScripts(scripts: RequestScripts): void {
    this.edit({ scripts });
  }

  protected text(event: Event): string {
    return (event.target as HTMLInputElement | HTMLTextAreaElement).value;
  }

  protected save(force = false): void {
    const loaded = this.loaded();
    const draft = this.draft();
    if (!loaded || !draft || this.saving()) return;
    this.saving.set(true);
    this.api.saveCollection(collectionSave(loaded, draft, force)).subscribe({
      next: ({ data }) => {
        this.saving.set(false);
        this.take(data);
        this.data.saved(data);
        this.toasts.ok('Collection saved.');
      },
      error: (failure: ApiFailure) => {
        this.saving.set(false);
        const conflict = versionConflict<CollectionRecord>(failure);
        if (conflict) void this.settleConflict(conflict.theirs, conflict.message);
        else this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  protected async close(): Promise<void> {
    if (this.dirty()) {
      const yes = await this.dialogs.ask({
        title: 'Discard changes?',
        message: 'Your collection changes are not saved.',
        confirmText: 'Discard changes',
        danger: true,
      });
      if (!yes) return;
    }
    this.ref.close();
  }

  private async settleConflict(theirs: CollectionRecord, message: string): Promise<void> {
    const overwrite = await this.dialogs.ask(overwriteQuestion('collection', message));
    if (overwrite) this.save(true);
    else this.take(theirs);
  }

  private take(record: CollectionRecord): void {
    const draft = draftFromCollection(record);
    this.loaded.set(record);
    this.draft.set(draft);
    this.original.set(collectionDraftText(draft));
  }
}
