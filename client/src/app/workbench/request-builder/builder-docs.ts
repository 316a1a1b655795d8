/**
 * The request builder's Docs section: the description in markdown, written or previewed
 * through the sanitising renderer, and the request's saved examples with their status pills.
 * The description goes out whole on every keystroke; an example's Delete goes out at once.
 */
import { ChangeDetectionStrategy, Component, input, model, output } from '@angular/core';
import { MarkdownComponent } from '../../core/ui/markdown/markdown';
import { statusTone } from '../response-viewer/response-format';
import type { ExampleRecord } from '../collections-tree/collection-types';

@Component({
  selector: 'app-builder-docs',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [MarkdownComponent],
  templateUrl: './builder-docs.html',
})
export class BuilderDocsComponent {
  readonly description = input<string | null>('');
  readonly readonly = input(false);
  readonly examples = input<readonly ExampleRecord[]>([]);
  /** Whether examples may be deleted (a saved request the user may edit). */
  readonly canDelete = input(false);

  readonly descriptionChange = output<string>();
  readonly deleteExample = output<number>();

  /** Shows the rendered description instead of the text; the builder keeps it while its tab is open. */
  readonly docPreview = model(false);
  protected readonly statusTone = statusTone;

  protected edited(event: Event): void {
    this.descriptionChange.emit((event.target as HTMLTextAreaElement).value);
  }
}
