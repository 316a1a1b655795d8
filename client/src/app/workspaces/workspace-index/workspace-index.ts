import { ChangeDetectionStrategy, Component, DestroyRef, Injector, afterNextRender, inject, signal } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { ActivatedRoute, Router, RouterLink } from '@angular/router';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { ArrivalFocusDirective } from '../../core/ui/arrival-focus';
import { ToastService } from '../../core/toast/toast.service';
import { RoleBadgeComponent } from '../role-badge/role-badge';
import { WorkspaceService } from '../../core/workspace/workspace.service';
import type { WorkspaceSummary } from '../../core/workspace/workspace-types';
import { MAX_DESCRIPTION, MAX_NAME } from '../../core/limits';

/** The user's workspaces as cards, and the form that creates a team workspace. */
@Component({
  selector: 'app-workspace-index',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, ArrivalFocusDirective, RoleBadgeComponent],
  templateUrl: './workspace-index.html',
})
export class WorkspaceIndexComponent {
  private readonly service = inject(WorkspaceService);
  private readonly router = inject(Router);
  private readonly toasts = inject(ToastService);

  protected readonly workspaces = this.service.workspaces;
  protected readonly creating = signal(false);
  protected readonly loading = signal(true);
  protected readonly saving = signal(false);
  protected readonly error = signal('');
  protected readonly form = inject(NonNullableFormBuilder).group({
    name: ['', [Validators.required, Validators.maxLength(MAX_NAME)]],
    description: ['', Validators.maxLength(MAX_DESCRIPTION)],
  });
  protected readonly maxDescription = MAX_DESCRIPTION;

  constructor() {
    const query = inject(ActivatedRoute).queryParamMap.subscribe((q) => this.creating.set(q.has('new')));
    inject(DestroyRef).onDestroy(() => query.unsubscribe());
    const injector = inject(Injector);
    this.service.refresh().subscribe({
      next: () => {
        this.loading.set(false);
        // The cards are there to be opened: the workspace page's code comes in once they are drawn,
        // not after the click. A failure is dropped here: the click's own load meets it.
        afterNextRender(() => void import('../workspace-page/page').catch(() => undefined), { injector });
      },
      error: (failure: ApiFailure) => {
        this.loading.set(false);
        this.error.set(apiErrorMessage(failure));
      },
    });
  }

  protected nameInvalid(): boolean {
    const name = this.form.controls.name;
    // The field has the focus on arrival: leaving it before typing (for "Cancel", say) is no
    // mistake yet, and a message appearing then would move the button from under the pointer.
    return name.invalid && name.touched && name.dirty;
  }

  protected create(): void {
    if (this.form.invalid) {
      this.form.markAllAsTouched();
      this.form.markAllAsDirty();
      return;
    }
    this.saving.set(true);
    const { name, description } = this.form.getRawValue();
    this.service.save({ name, description }).subscribe({
      next: (reply) => {
        this.saving.set(false);
        this.toasts.ok('Workspace created.');
        this.service.refresh().subscribe({ error: () => undefined });
        void this.router.navigateByUrl(`/w/${reply.data.id}`);
      },
      error: (failure: ApiFailure) => {
        this.saving.set(false);
        this.toasts.error(apiErrorMessage(failure));
      },
    });
  }

  protected cancel(): void {
    this.form.reset();
    void this.router.navigateByUrl('/workspaces');
  }

  protected letter(w: WorkspaceSummary): string {
    return w.name.charAt(0).toUpperCase();
  }

  protected members(count: number): string {
    return `${count} ${count === 1 ? 'member' : 'members'}`;
  }
}
