/**
 * The environments dialog's save, in two parts: the shared part first (editors only, with
 * the version last loaded), then this user's own current values. Each part that is saved is
 * told to the dialog to show; a version conflict of the shared part is the dialog's to settle.
 */
import type { ApiFailure } from '../../core/api/api-types';
import { versionConflict } from '../../core/api/version-conflict';
import { type EnvDraft, currentToSave, ownChanged, rowsToSave, sharedChanged } from './env-draft';
import type { EnvironmentDetail } from './environment-types';
import type { EnvironmentService } from './environment.service';

/** What the dialog hears of one save. */
export interface SaveHooks {
  /** A part was saved: the environment as it now stands. */
  saved(detail: EnvironmentDetail): void;
  /** Everything that changed is saved; the text says so. */
  done(text: string): void;
  /** A part failed; what an earlier part saved stays. */
  failed(failure: ApiFailure): void;
  /** The shared part met a teammate's newer version. */
  conflict(theirs: EnvironmentDetail, message: string): void;
}

/** Whether the save sends anything: the shared part changed and may be saved, or the own values changed. */
export function savesSomething(draft: EnvDraft, original: EnvDraft, canEdit: boolean): boolean {
  return (sharedChanged(draft, original) && canEdit) || ownChanged(draft, original);
}

export function saveEnvironment(
  service: EnvironmentService,
  change: { detail: EnvironmentDetail; draft: EnvDraft; original: EnvDraft; canEdit: boolean; force: boolean },
  hooks: SaveHooks,
): void {
  const { detail, draft, original } = change;
  const own = ownChanged(draft, original);
  const saveOwn = (id: number, sharedSaved: boolean) => {
    if (!own) {
      hooks.done('Environment saved.');
      return;
    }
    service.saveCurrent(id, currentToSave(draft)).subscribe({
      next: (reply) => {
        hooks.saved(reply.data);
        hooks.done(sharedSaved ? 'Environment saved.' : reply.message || 'Your current values are saved.');
      },
      error: (failure: ApiFailure) => hooks.failed(failure),
    });
  };
  if (!(sharedChanged(draft, original) && change.canEdit)) {
    saveOwn(detail.id, false);
    return;
  }
  service
    .save({
      id: detail.id,
      name: draft.name.trim() || detail.name,
      variables: rowsToSave(draft),
      version: detail.version,
      force: change.force,
    })
    .subscribe({
      next: ({ data }) => {
        const current = draft.current;
        hooks.saved({ ...data, variables: data.variables.map((v) => ({ ...v, current_value: current[v.key] ?? null })) });
        saveOwn(data.id, true);
      },
      error: (failure: ApiFailure) => {
        const conflict = versionConflict<EnvironmentDetail>(failure);
        if (conflict) hooks.conflict(conflict.theirs, conflict.message);
        else hooks.failed(failure);
      },
    });
}
