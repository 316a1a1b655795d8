/**
 * The examples of the saved requests open in tabs: keeping the shown response as one, and
 * deleting one. Examples are no part of a request's version or of its snapshot, so neither
 * changes whether a tab has unsaved changes. The one caller of the example actions.
 *
 * One per workbench, on the page's single thread.
 */
import { Injectable, inject } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import type { SendResponse } from '../sending/records';
import type { ExampleRecord } from '../collections-tree/collection-types';
import { CollectionService } from '../collections-tree/collection.service';
import { TabsState } from './tabs-state';

@Injectable()
export class TabExamples {
  private readonly collectionsApi = inject(CollectionService);
  private readonly tabs = inject(TabsState);
  private readonly toasts = inject(ToastService);
  private readonly dialogs = inject(DialogService);

  /** Asks for a name and keeps the shown response as an example of the saved request. */
  async saveExample(itemId: number, response: SendResponse): Promise<void> {
    const suggested = response.status < 300 ? 'Success' : `${response.status} ${response.status_text}`.trim();
    const name = await this.dialogs.prompt({
      title: 'Save as example',
      label: 'Example name',
      value: suggested,
      confirmText: 'Save example',
    });
    if (name === null) return;
    this.collectionsApi
      .createExample({
        item_id: itemId,
        name,
        status: response.status,
        content_type: response.content_type ?? '',
        headers: response.headers,
        body: response.body ?? '',
      })
      .subscribe({
        next: ({ data }) => {
          this.change(itemId, (examples) => [...examples, data]);
          this.toasts.ok(`Example "${data.name}" saved. It shows in the request's Docs.`);
        },
        error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
      });
  }

  /** Deletes an example at once, without a question. */
  deleteExample(itemId: number, exampleId: number): void {
    this.collectionsApi.deleteExample(exampleId).subscribe({
      next: () => this.change(itemId, (examples) => examples.filter((e) => e.id !== exampleId)),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  private change(itemId: number, edit: (examples: ExampleRecord[]) => ExampleRecord[]): void {
    const draft = this.tabs.tab(itemId)?.draft;
    if (draft) this.tabs.updateDraft(itemId, { examples: edit(draft.examples ?? []) });
  }
}
