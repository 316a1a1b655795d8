/**
 * The environments dialog's draft of one environment: its name, its variable rows and this
 * user's own current values by variable name. Pure: every edit returns a new draft. A draft
 * is dirty when its text differs from the text it was loaded with; the shared part (name and
 * rows, saved by editors) and the own part (current values, saved by everyone) are told
 * apart so that each save sends only what changed.
 */
import type { EnvironmentDetail, VariableRow, VariableType } from './environment-types';

export interface DraftVariable {
  key: string;
  value: string;
  type: VariableType;
  enabled: boolean;
  description: string;
  masked?: boolean;
}

export interface EnvDraft {
  name: string;
  variables: DraftVariable[];
  /** Variable name → this user's current value; a name without an entry has none. */
  current: Record<string, string>;
}

export type RowField = 'key' | 'value' | 'type' | 'enabled' | 'description';

export function draftFromDetail(detail: EnvironmentDetail): EnvDraft {
  const current: Record<string, string> = {};
  for (const v of detail.variables) {
    if (v.current_value !== null && v.current_value !== undefined) current[v.key] = v.current_value;
  }
  return {
    name: detail.name,
    variables: detail.variables.map((v) => ({
      key: v.key,
      value: v.value,
      type: v.type,
      enabled: v.enabled,
      description: v.description ?? '',
      masked: v.masked,
    })),
    current,
  };
}

// Fixed field order, so that equal drafts give equal texts however they were made.
const rowText = (v: DraftVariable) => [v.key, v.value, v.type, v.enabled, v.description, v.masked ?? null];
const sharedText = (d: EnvDraft) => JSON.stringify([d.name, d.variables.map(rowText)]);
const ownText = (d: EnvDraft) =>
  JSON.stringify(
    Object.keys(d.current)
      .sort()
      .map((k) => [k, d.current[k]]),
  );

/** The whole draft as text: dirty means this differs from the loaded draft's text. */
export function draftText(draft: EnvDraft): string {
  return `${sharedText(draft)}\n${ownText(draft)}`;
}

export function sharedChanged(draft: EnvDraft, original: EnvDraft): boolean {
  return sharedText(draft) !== sharedText(original);
}

export function ownChanged(draft: EnvDraft, original: EnvDraft): boolean {
  return ownText(draft) !== ownText(original);
}

export function newVariable(): DraftVariable {
  return { key: '', value: '', type: 'default', enabled: true, description: '' };
}

/**
 * Changes one field of row `index`; the index just past the last row (the trailing blank row)
 * appends a new variable with the change. A new value clears the row's mask; a new name takes
 * the row's current value along.
 */
export function editRow<F extends RowField>(draft: EnvDraft, index: number, field: F, value: DraftVariable[F]): EnvDraft {
  const variables = [...draft.variables];
  const before = variables[index] ?? newVariable();
  const row: DraftVariable = { ...before, [field]: value };
  if (field === 'value') delete row.masked;
  variables[index] = row;
  let current = draft.current;
  if (field === 'key' && before.key !== value && before.key in current) {
    current = { ...current };
    const own = current[before.key];
    delete current[before.key];
    if (typeof value === 'string' && value !== '') current[value] = own;
  }
  return { ...draft, variables, current };
}

/** Sets this user's current value of a named variable; the empty text removes it. */
export function setCurrent(draft: EnvDraft, key: string, value: string): EnvDraft {
  if (key === '') return draft;
  const current = { ...draft.current };
  if (value === '') delete current[key];
  else current[key] = value;
  return { ...draft, current };
}

export function removeRow(draft: EnvDraft, index: number): EnvDraft {
  return { ...draft, variables: draft.variables.filter((_, i) => i !== index) };
}

export function resetCurrent(draft: EnvDraft): EnvDraft {
  return { ...draft, current: {} };
}

/**
 * Why the draft cannot be saved as it stands: rows with a value but no name would be lost,
 * as a variable is stored by its name. Null when every row with a value has a name.
 */
export function unnamedRowsProblem(draft: EnvDraft): string | null {
  const rows = draft.variables.flatMap((v, i) => (v.key.trim() === '' && v.value !== '' ? [i + 1] : []));
  if (rows.length === 0) return null;
  if (rows.length === 1) return `Row ${rows[0]} has a value but no variable name. Name it or clear the value, then save.`;
  return `Rows ${rows.join(', ')} have values but no variable names. Name them or clear the values, then save.`;
}

/** The rows a save sends: names trimmed, rows without a name dropped. */
export function rowsToSave(draft: EnvDraft): VariableRow[] {
  return draft.variables.filter((v) => v.key.trim() !== '').map((v) => ({ ...v, key: v.key.trim() }));
}

/**
 * The current values a save sends, under trimmed names: the stored rows' names are trimmed,
 * so a value kept under "token " would otherwise never apply.
 */
export function currentToSave(draft: EnvDraft): Record<string, string> {
  const values: Record<string, string> = {};
  for (const [key, value] of Object.entries(draft.current)) {
    if (key.trim() !== '') values[key.trim()] = value;
  }
  return values;
}
