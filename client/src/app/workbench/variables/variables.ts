/**
 * Variable references as the client sees them (the scanner is core's): the eight dynamic
 * variables, the variable map the editors look names up in (`buildVarMap`, the workbench
 * environments' `varMap`) and the scan for the names a request uses that have no value. The client
 * only recognises references; the backend substitutes them.
 */
import { RequestAuth, SIGNATURE_BUILTINS, SIGNATURE_PLACEHOLDER } from '../../core/model/auth';
import { ClientRequest, KeyValueRow } from '../../core/model/request';
import { findReferences } from '../../core/model/references';

/** The dynamic variables, always defined, each with the hint the client shows as its value. */
export const DYNAMIC_VARIABLES = [
  { name: '$guid', hint: 'A new UUID v4' },
  { name: '$randomUUID', hint: 'A new UUID v4' },
  { name: '$timestamp', hint: 'Unix time in seconds' },
  { name: '$isoTimestamp', hint: 'ISO time in UTC' },
  { name: '$randomInt', hint: 'Number from 0 to 1000' },
  { name: '$randomAlphaNumeric', hint: 'One random letter or digit' },
  { name: '$randomBoolean', hint: 'true or false' },
  { name: '$randomEmail', hint: 'A random email address' },
] as const;

export type VariableSource = 'dynamic' | 'environment' | 'global';

/** How the editors show a secret variable's value. */
export const SECRET_MASK = '••••••';

/** What the editors know of one variable. */
export interface VariableInfo {
  value: string;
  secret: boolean;
  source: VariableSource;
}

/** Name to what is known of it; a name without an entry is undefined. */
export type VarMap = ReadonlyMap<string, VariableInfo>;

/** One entry of the backend's resolved list: the value a send would use for the name. */
export interface ResolvedVariable {
  key: string;
  value: string;
  secret: boolean;
  source: 'environment' | 'global';
}

/**
 * The variable map: the dynamic variables, then the resolved list over them. An environment
 * entry beats a global one of the same name whatever the list's order (the backend lists
 * globals first, and the scripts let the environment win too); otherwise a later entry
 * replaces an earlier one, so a resolved "$guid" replaces the dynamic one. Without a list
 * (none arrived, or the last call failed) only the dynamic variables are known.
 */
export function buildVarMap(resolved: readonly ResolvedVariable[] | null | undefined): VarMap {
  const map = new Map<string, VariableInfo>();
  for (const d of DYNAMIC_VARIABLES) map.set(d.name, { value: d.hint, secret: false, source: 'dynamic' });
  for (const v of resolved ?? []) {
    if (v.source === 'global' && map.get(v.key)?.source === 'environment') continue;
    map.set(v.key, { value: v.value, secret: v.secret, source: v.source });
  }
  return map;
}

function rowTexts(rows: readonly KeyValueRow[] | undefined, enabledOnly: boolean): string[] {
  return (rows ?? []).filter((r) => !enabledOnly || r.enabled).flatMap((r) => [r.key, r.value]);
}

/**
 * The texts of a request that may hold references, in scan order: the URL (the params are part
 * of it), the enabled headers, the current auth type's settings (every text field, and key and
 * value of every list entry, enabled or not), then the body of the current mode.
 */
export function referenceTexts(request: ClientRequest): string[] {
  const texts = [request.url, ...rowTexts(request.headers, true)];
  const auth = request.auth as (RequestAuth & Record<string, unknown>) | undefined;
  const settings = auth ? auth[auth.type] : undefined;
  if (typeof settings === 'object' && settings !== null) {
    for (const value of Object.values(settings)) {
      if (typeof value === 'string') texts.push(value);
      else if (Array.isArray(value)) {
        for (const entry of value as { key?: unknown; value?: unknown }[]) {
          if (typeof entry?.key === 'string') texts.push(entry.key);
          if (typeof entry?.value === 'string') texts.push(entry.value);
        }
      }
    }
  }
  const body = request.body;
  switch (body?.mode) {
    case 'raw':
      texts.push(body.raw);
      break;
    case 'urlencoded':
      texts.push(...rowTexts(body.urlencoded, true));
      break;
    case 'form-data':
      texts.push(...rowTexts(body.formData, true));
      break;
    case 'graphql':
      texts.push(body.graphql?.query, body.graphql?.variables);
      break;
  }
  return texts.filter((t): t is string => typeof t === 'string');
}

const SIGNATURE_NAMES: ReadonlySet<string> = new Set([...SIGNATURE_BUILTINS, SIGNATURE_PLACEHOLDER]);

/**
 * The names a request uses that `vars` does not know, each once, in the order of first
 * appearance. The signature builder's placeholders are never missing while the auth type is
 * "signature". Nothing is missing before the environments have loaded (`vars` null).
 */
export function missingVariables(request: ClientRequest, vars: VarMap | null): string[] {
  if (!vars) return [];
  const signature = request.auth?.type === 'signature';
  const missing = new Set<string>();
  for (const text of referenceTexts(request)) {
    for (const { name } of findReferences(text)) {
      if (!vars.has(name) && !(signature && SIGNATURE_NAMES.has(name))) missing.add(name);
    }
  }
  return [...missing];
}
