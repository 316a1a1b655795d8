/**
 * An environment or the globals as a Postman environment file, built from the rows as they
 * stand in the editor. Secret values are written empty; descriptions and personal current
 * values are never written.
 */
import { downloadJson, environmentFileName } from '../../core/download';
import type { EnvironmentScope } from '../../core/model/environment-list';
import type { DraftVariable } from './env-draft';

export interface PostmanEnvironment {
  id: string;
  name: string;
  values: { key: string; value: string; type: string; enabled: boolean }[];
  _postman_variable_scope: 'globals' | 'environment';
  _postman_exported_at: string;
  _postman_exported_using: 'Velmora';
}

export function toPostmanEnvironment(
  name: string,
  scope: EnvironmentScope,
  variables: readonly DraftVariable[],
  now = new Date(),
): PostmanEnvironment {
  return {
    id: crypto.randomUUID(),
    name,
    values: variables.map((v) => ({ key: v.key, value: v.type === 'secret' ? '' : v.value, type: v.type, enabled: v.enabled })),
    _postman_variable_scope: scope === 'global' ? 'globals' : 'environment',
    _postman_exported_at: now.toISOString(),
    _postman_exported_using: 'Velmora',
  };
}

/** The toast after an export, counting the secret values left empty. */
export function exportedText(variables: readonly DraftVariable[]): string {
  const secrets = variables.filter((v) => v.type === 'secret').length;
  if (secrets === 0) return 'Exported.';
  if (secrets === 1) return 'Exported. 1 secret value was left empty.';
  return `Exported. ${secrets} secret values were left empty.`;
}

/** Downloads an environment's rows as they stand as an environment file; returns the text to tell. */
export function exportEnvironment(name: string, scope: EnvironmentScope, variables: readonly DraftVariable[]): string {
  downloadJson(toPostmanEnvironment(name, scope, variables), environmentFileName(name));
  return exportedText(variables);
}
