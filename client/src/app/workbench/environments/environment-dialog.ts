import { CdkMenu, CdkMenuItem, CdkMenuTrigger } from '@angular/cdk/menu';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { apiErrorMessage } from '../../core/api/api-errors';
import type { ApiFailure } from '../../core/api/api-types';
import { overwriteQuestion } from '../../core/api/version-conflict';
import { DialogService } from '../../core/dialog/dialog.service';
import { ToastService } from '../../core/toast/toast.service';
import { environmentOfFile } from './environment-file';
import type { EnvironmentDetail } from './environment-types';
import type { EnvironmentSummary } from '../../core/model/environment-list';
import { EnvironmentService } from './environment.service';
import {
  DraftVariable,
  EnvDraft,
  RowField,
  draftFromDetail,
  draftText,
  editRow,
  removeRow,
  resetCurrent,
  setCurrent,
  sharedChanged,
  unnamedRowsProblem,
} from './env-draft';
import { exportEnvironment } from './environment-export';
import { saveEnvironment, savesSomething } from './environment-save';
import { MAX_ENVIRONMENT_NAME, MAX_VARIABLE_NAME } from '../../core/limits';

/** What the workbench hands to the environments dialog. */
export interface EnvironmentDialogData {
  workspaceId: number;
  canEdit: boolean;
  /** The environment shown first. */
  envId: number | null;
  /** The workbench's active environment at the moment it is asked. */
  activeEnvId: () => number | null;
  /** Makes an environment active, or none, for the workbench. */
  select: (id: number | null) => void;
  /** Has the workbench reload its environments and resolved variables. */
  changed: () => void;
}

/**
 * The environments dialog: the workspace's globals and environments in a side list, and the
 * shown one's variables with their shared initial values and this user's own current values.
 * Editors change everything shared; viewers only their current values. Every way of closing
 * asks first while the draft has unsaved changes.
 */
@Component({
  selector: 'app-environment-dialog',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [CdkMenu, CdkMenuItem, CdkMenuTrigger],
  templateUrl: './environment-dialog.html',
  host: { '(keydown)': 'onKey($event)' },
})
export class EnvironmentDialogComponent {
  protected readonly data = inject<EnvironmentDialogData>(DIALOG_DATA);
  private readonly ref = inject<DialogRef<void>>(DialogRef);
  private readonly service = inject(EnvironmentService);
  private readonly dialogs = inject(DialogService);
  private readonly toasts = inject(ToastService);

  protected readonly canEdit = this.data.canEdit;
  protected readonly maxName = MAX_ENVIRONMENT_NAME;
  protected readonly maxVariableName = MAX_VARIABLE_NAME;
  protected readonly envs = signal<EnvironmentSummary[]>([]);
  protected readonly listLoaded = signal(false);
  protected readonly activeId = signal<number | null>(this.data.activeEnvId());
  /** The environment the dialog shows or is loading. */
  protected readonly shownId = signal<number | null>(null);
  protected readonly detail = signal<EnvironmentDetail | null>(null);
  protected readonly draft = signal<EnvDraft | null>(null);
  private readonly original = signal<EnvDraft | null>(null);
  protected readonly saving = signal(false);
  /** Row indexes whose secret values are shown in clear. */
  protected readonly revealed = signal<ReadonlySet<number>>(new Set());

  protected readonly globals = computed(() => this.envs().find((e) => e.scope === 'global') ?? null);
  protected readonly named = computed(() => this.envs().filter((e) => e.scope !== 'global'));
  /** The shown environment's entry of the list. */
  protected readonly summary = computed(() => this.envs().find((e) => e.id === this.shownId()) ?? null);
  protected readonly isGlobals = computed(() => this.detail()?.scope === 'global');
  protected readonly dirty = computed(() => {
    const draft = this.draft();
    const original = this.original();
    return draft !== null && original !== null && draftText(draft) !== draftText(original);
  });
  /** The rows shown: the draft's, and a trailing blank row for editors. */
  protected readonly rows = computed(() => {
    const variables = this.draft()?.variables ?? [];
    return this.canEdit ? [...variables, null] : variables;
  });

  constructor() {
    // Escape and the backdrop close through the same question as the "×".
    const closing = [
      this.ref.backdropClick.subscribe(() => void this.close()),
      this.ref.keydownEvents.subscribe((e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          void this.close();
        }
      }),
    ];
    inject(DestroyRef).onDestroy(() => closing.forEach((s) => s.unsubscribe()));
    this.loadList(this.data.envId);
  }

  /** Ctrl+S or Cmd+S anywhere in the dialog saves it, and never the tab behind it. */
  protected onKey(event: KeyboardEvent): void {
    if ((event.ctrlKey || event.metaKey) && (event.key.toLowerCase() === 's' || event.code === 'KeyS')) {
      event.preventDefault();
      event.stopPropagation();
      this.save();
    } else if ((event.ctrlKey || event.metaKey) && event.key === 'Enter') {
      event.stopPropagation();
    }
  }

  protected async close(): Promise<void> {
    if (await this.mayDiscard()) this.ref.close();
  }

  protected async pick(id: number): Promise<void> {
    if (id === this.shownId() || !(await this.mayDiscard())) return;
    this.show(id);
  }

  protected edit<F extends RowField>(index: number, field: F, value: DraftVariable[F]): void {
    this.draft.update((d) => (d ? editRow(d, index, field, value) : d));
  }

  protected setName(name: string): void {
    this.draft.update((d) => (d ? { ...d, name } : d));
  }

  protected setCurrent(key: string, value: string): void {
    this.draft.update((d) => (d ? setCurrent(d, key, value) : d));
  }

  protected removeVariable(index: number): void {
    this.draft.update((d) => (d ? removeRow(d, index) : d));
    this.revealed.set(new Set());
  }

  /** Saves the shown environment as a Postman environment file, unsaved edits included. */
  protected exportJson(): void {
    const draft = this.draft();
    const detail = this.detail();
    if (!draft || !detail) return;
    this.toasts.ok(exportEnvironment(draft.name, detail.scope, draft.variables));
  }

  protected resetCurrent(): void {
    this.draft.update((d) => (d ? resetCurrent(d) : d));
  }

  protected toggleReveal(index: number): void {
    const next = new Set(this.revealed());
    if (!next.delete(index)) next.add(index);
    this.revealed.set(next);
  }

  protected currentOf(draft: EnvDraft, key: string): string {
    return Object.hasOwn(draft.current, key) ? draft.current[key] : '';
  }

  protected currentPlaceholder(row: DraftVariable): string {
    return row.masked || row.value === '' ? 'Your own value' : 'Same as initial';
  }

  protected makeActive(): void {
    const env = this.summary();
    if (env) this.setActive(env);
  }

  protected setActive(env: EnvironmentSummary | null): void {
    this.activeId.set(env?.id ?? null);
    this.data.select(env?.id ?? null);
    this.toasts.ok(env ? `${env.name} is now active.` : 'No environment selected.');
  }

  /**
   * Saves what changed (`environment-save.ts`). Nothing happens while saving, without a
   * loaded environment, or without changes; shared rows without a name are refused first.
   */
  protected save(force = false): void {
    const detail = this.detail();
    const draft = this.draft();
    const original = this.original();
    if (this.saving() || !detail || !draft || !original || !this.dirty()) return;
    const unnamed = sharedChanged(draft, original) && this.canEdit ? unnamedRowsProblem(draft) : null;
    if (unnamed !== null) {
      this.toasts.error(unnamed);
      return;
    }
    if (savesSomething(draft, original, this.canEdit)) this.saving.set(true);
    saveEnvironment(
      this.service,
      { detail, draft, original, canEdit: this.canEdit, force },
      {
        saved: (saved) => this.setDetail(saved),
        done: (text) => this.confirm(text),
        failed: (failure) => {
          this.saving.set(false);
          this.toasts.error(apiErrorMessage(failure));
        },
        conflict: (theirs, message) => {
          this.saving.set(false);
          void this.settleConflict(theirs, message);
        },
      },
    );
  }

  protected async create(): Promise<void> {
    if (!(await this.mayDiscard())) return;
    const name = await this.dialogs.prompt({
      title: 'New environment',
      label: 'Name',
      value: this.named().length === 0 ? 'Development' : '',
      confirmText: 'Create',
    });
    if (name === null) return;
    this.service.create(this.data.workspaceId, name).subscribe({
      next: ({ data }) => this.created(data),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  /** Creates an environment from a chosen environment file, after the discard question when the draft has changes. */
  protected async importJson(event: Event): Promise<void> {
    const input = event.target as HTMLInputElement;
    const file = input.files?.[0] ?? null;
    input.value = '';
    if (!file) return;
    const environment = await environmentOfFile(file);
    if (typeof environment === 'string') {
      this.toasts.error(environment);
      return;
    }
    if (!(await this.mayDiscard())) return;
    this.service.create(this.data.workspaceId, environment.name, environment.variables).subscribe({
      next: ({ data }) => {
        this.toasts.ok(`Imported ${data.name} with ${data.variables.length} variables.`);
        this.data.changed();
        this.setDetail(data);
        this.loadList(data.id);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  protected duplicate(): void {
    const detail = this.detail();
    if (!detail) return;
    this.service.duplicate(detail.id).subscribe({
      next: ({ data }) => this.created(data),
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  protected async deleteEnvironment(): Promise<void> {
    const detail = this.detail();
    if (!detail) return;
    const yes = await this.dialogs.ask({
      title: `Delete ${detail.name}?`,
      message: 'Everyone in the workspace loses this environment and its values. Requests that use its variables will stop resolving.',
      confirmText: 'Delete environment',
      danger: true,
    });
    if (!yes) return;
    this.service.remove(detail.id).subscribe({
      next: () => {
        this.toasts.ok(`${detail.name} deleted.`);
        this.data.changed();
        this.clearShown();
        if (this.activeId() === detail.id) this.activeId.set(null);
        this.loadList(this.globals()?.id ?? null, true);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  private confirm(text: string): void {
    this.saving.set(false);
    this.toasts.ok(text);
    this.loadList(this.shownId());
    this.data.changed();
  }

  private async settleConflict(theirs: EnvironmentDetail, message: string): Promise<void> {
    const overwrite = await this.dialogs.ask(overwriteQuestion('environment', message));
    if (overwrite) this.save(true);
    else this.setDetail(theirs);
  }

  private created(detail: EnvironmentDetail): void {
    this.toasts.ok(`${detail.name} created.`);
    this.data.changed();
    this.setDetail(detail);
    this.loadList(detail.id);
  }

  private async mayDiscard(): Promise<boolean> {
    if (!this.dirty()) return true;
    return this.dialogs.ask({
      title: 'Discard changes?',
      message: `"${this.draft()?.name ?? ''}" has changes that are not saved.`,
      confirmText: 'Discard changes',
      danger: true,
    });
  }

  /**
   * Lists the environments and takes the active mark; shows the wanted one, or the first of
   * the list when it is not there, unless that one is shown already (or `fresh` asks anew).
   */
  private loadList(wanted: number | null, fresh = false): void {
    this.service.list(this.data.workspaceId).subscribe({
      next: ({ data }) => {
        const list = [...data.environments].sort((a, b) => Number(b.scope === 'global') - Number(a.scope === 'global'));
        this.envs.set(list);
        this.listLoaded.set(true);
        this.activeId.set(data.active_environment_id ?? null);
        const target = list.find((e) => e.id === wanted)?.id ?? list[0]?.id ?? null;
        if (target !== null && (fresh || target !== this.shownId())) this.show(target);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  private show(id: number): void {
    this.clearShown();
    this.shownId.set(id);
    this.service.detail(id).subscribe({
      next: ({ data }) => {
        if (this.shownId() === id) this.setDetail(data);
      },
      error: (failure: ApiFailure) => this.toasts.error(apiErrorMessage(failure)),
    });
  }

  private clearShown(): void {
    this.detail.set(null);
    this.draft.set(null);
    this.original.set(null);
    this.revealed.set(new Set());
  }

  private setDetail(detail: EnvironmentDetail): void {
    const draft = draftFromDetail(detail);
    this.shownId.set(detail.id);
    this.detail.set(detail);
    this.draft.set(draft);
    this.original.set(draft);
    this.revealed.set(new Set());
  }
}
