// What the send sequence hands the script runner and what it makes of the answer: the
// scripts of an item by phase (the collection's before the request's), the variables scripts
// read, the request copy they change, the request that goes out after the pre-request phase,
// and the script writes folded into one save per scope with the log lines of its answer.
import type { ClientRequest } from '../../core/model/request';
import type { ResolvedVariable } from '../variables/variables';
import type { ScriptRequest, ScriptResponse, ScriptScope, ScriptSource, ScriptWrite } from '../../../script-protocol';
import type { CollectionRecord } from '../../core/model/collection-list';
import type { SendResponse } from './records';

/** What the scripts of a send belong to: a request and its collection (0 for an unsaved tab); folders have no request. */
export interface ScriptedItem {
  collection_id: number;
  request?: ClientRequest;
}

export interface PhaseScripts {
  pre: ScriptSource[];
  test: ScriptSource[];
}

/** The fields of a script context that come from the environment and the globals. */
export interface ScriptVars {
  environment: Record<string, string>;
  globals: Record<string, string>;
  environmentId: number | null;
  environmentName: string | null;
}

const kept = (sources: ScriptSource[]) => sources.filter((s) => typeof s.code === 'string' && s.code.trim() !== '');

/** The item's scripts by phase: the collection's first, then the request's; blank ones left out. Folders have none. */
export function scriptsFor(item: ScriptedItem, collections: readonly CollectionRecord[]): PhaseScripts {
  const own = item.request?.scripts;
  const collection = collections.find((c) => c.id === item.collection_id)?.scripts;
  return {
    pre: kept([
      { label: 'Collection pre-request', code: collection?.pre ?? '' },
      { label: 'Pre-request', code: own?.pre ?? '' },
    ]),
    test: kept([
      { label: 'Collection post-response', code: collection?.test ?? '' },
      { label: 'Post-response', code: own?.test ?? '' },
    ]),
  };
}

/** The environment's and the globals' values as scripts read them; a later entry of a name wins. */
export function scriptVars(resolved: readonly ResolvedVariable[], env: { id: number; name: string } | null): ScriptVars {
  const environment: Record<string, string> = {};
  const globals: Record<string, string> = {};
  for (const v of resolved) (v.source === 'environment' ? environment : globals)[v.key] = v.value;
  return { environment, globals, environmentId: env?.id ?? null, environmentName: env?.name ?? null };
}

/** A deep copy of the parts of a request that scripts see and change. */
export function toScriptRequest(request: ClientRequest): ScriptRequest {
  return JSON.parse(
    JSON.stringify({ method: request.method, url: request.url, headers: request.headers, body: request.body }),
  ) as ScriptRequest;
}

/** The draft with the pre-request phase's method (upper-cased), URL, headers and body; the rest stays the draft's. */
export function afterPreRequest(draft: ClientRequest, changed: ScriptRequest): ClientRequest {
  return {
    ...draft,
    method: String(changed.method).toUpperCase(),
    url: changed.url,
    headers: changed.headers,
    body: { ...draft.body, ...changed.body } as ClientRequest['body'],
  };
}

/** The response as post-response scripts read it. */
export function scriptResponse(r: SendResponse): ScriptResponse {
  return { code: r.status, status: r.status_text, headers: r.headers, body: r.is_text ? r.body : null, time: r.time_ms, size: r.size };
}

export interface FoldedWrites {
  scope: ScriptScope;
  set: Record<string, string>;
  unset: string[];
}

/** One save per scope with writes, environment first: a later value replaces an earlier one, an unset drops it from `set`. */
export function foldWrites(writes: readonly ScriptWrite[]): FoldedWrites[] {
  const out: FoldedWrites[] = [];
  for (const scope of ['environment', 'globals'] as const) {
    const mine = writes.filter((w) => w.scope === scope);
    if (mine.length === 0) continue;
    const set: Record<string, string> = {};
    const unset: string[] = [];
    for (const w of mine) {
      if (w.value === null) {
        delete set[w.key];
        unset.push(w.key);
      } else {
        set[w.key] = w.value;
      }
    }
    out.push({ scope, set, unset });
  }
  return out;
}

/** How the log names a scope. */
export function scopeName(scope: ScriptScope): string {
  return scope === 'environment' ? 'the environment' : 'Globals';
}

export function skippedText(scope: ScriptScope, names: readonly string[]): string {
  return `Not saved: ${names.join(', ')}. Only editors can add new variables; ask an editor to add them to ${scopeName(scope)} first.`;
}

export function addedText(scope: ScriptScope, names: readonly string[]): string {
  return `Added to ${scopeName(scope)}: ${names.join(', ')}.`;
}
