// The sandbox's own wall behind the worker's Content-Security-Policy: before any script
// runs, every network, worker, storage and messaging facility is replaced by a function
// that throws, on the global object and on each object of its prototype chain, as a
// read-only, non-configurable value. Then `liveFacilities` checks that the wall really
// stands: a name still reachable, or module loading (`import()`, which no redefinition can
// remove) still working, means scripts must not run at all.

import { NO_NETWORK_MESSAGE } from '../script-protocol';

/** Names locked on the global object and its prototypes. */
export const GLOBAL_FACILITIES = [
  'fetch',
  'XMLHttpRequest',
  'WebSocket',
  'WebSocketStream',
  'WebTransport',
  'EventSource',
  'importScripts',
  'Worker',
  'SharedWorker',
  'BroadcastChannel',
  'indexedDB',
  'caches',
  // Chromium's own file system: what a script writes there is read back by the next run.
  'webkitRequestFileSystem',
  'webkitRequestFileSystemSync',
  'webkitResolveLocalFileSystemURL',
  'webkitResolveLocalFileSystemSyncURL',
  'FontFace',
  'fonts',
  // The reply goes through the sandbox's own reference, taken before locking.
  'postMessage',
];

/**
 * Names locked on `navigator` and its prototypes. Storage buckets each hold their own
 * databases, caches and files, which outlive the worker as the global ones would.
 */
export const NAVIGATOR_FACILITIES = ['sendBeacon', 'storage', 'storageBuckets'];

export const blocked = function blocked(): never {
  throw new Error(NO_NETWORK_MESSAGE);
};

function prototypeChain(start: object): object[] {
  const chain: object[] = [];
  for (let o: object | null = start; o !== null; o = Object.getPrototypeOf(o)) chain.push(o);
  return chain;
}

function lockNames(target: object, names: readonly string[]): void {
  for (const owner of prototypeChain(target)) {
    for (const name of names) {
      if (!Object.prototype.hasOwnProperty.call(owner, name)) continue;
      // A refused redefinition is caught by liveFacilities, which then stops every script.
      Reflect.defineProperty(owner, name, { value: blocked, writable: false, enumerable: false, configurable: false });
    }
  }
}

/** Locks every facility reachable from `global`. */
export function lockNetwork(global: object): void {
  lockNames(global, GLOBAL_FACILITIES);
  const navigator = (global as { navigator?: unknown }).navigator;
  if (navigator !== null && typeof navigator === 'object') lockNames(navigator, NAVIGATOR_FACILITIES);
}

function openNames(target: object, names: readonly string[], prefix: string): string[] {
  const open: string[] = [];
  for (const name of names) {
    const owners = prototypeChain(target).filter((o) => Object.prototype.hasOwnProperty.call(o, name));
    const locked = owners.every((owner) => {
      const d = Object.getOwnPropertyDescriptor(owner, name);
      return d !== undefined && d.value === blocked && !d.writable && !d.configurable;
    });
    if (!locked) open.push(prefix + name);
  }
  return open;
}

/**
 * The facilities still usable after `lockNetwork`; empty when the wall stands. `loadModule`
 * tries a dynamic import of an inline module: under the worker's policy it must fail.
 */
export async function liveFacilities(global: object, loadModule: () => Promise<unknown>): Promise<string[]> {
  const open = openNames(global, GLOBAL_FACILITIES, '');
  const navigator = (global as { navigator?: unknown }).navigator;
  if (navigator !== null && typeof navigator === 'object') open.push(...openNames(navigator, NAVIGATOR_FACILITIES, 'navigator.'));
  let loads = false;
  try {
    await loadModule();
    loads = true;
  } catch {
    // Refused, as it must be.
  }
  if (loads) open.push('import()');
  return open;
}
