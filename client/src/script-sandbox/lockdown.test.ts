import { blocked, liveFacilities, lockNetwork } from './lockdown';

const refused = () => Promise.reject(new TypeError('Failed to fetch dynamically imported module'));
const loads = () => Promise.resolve({ default: 0 });

/** A stand-in global: facilities on the object itself, on its prototype and on navigator's. */
function fakeGlobal() {
  const proto = {
    importScripts() {
      // Only its presence matters.
    },
    get indexedDB() {
      return {};
    },
  };
  const global = Object.create(proto) as Record<string, unknown>;
  global['fetch'] = () => 'sent';
  global['WebSocket'] = class {};
  global['postMessage'] = () => undefined;
  global['navigator'] = Object.create({ sendBeacon: () => true, userAgent: 'test' });
  return { global, proto };
}

describe('lockNetwork', () => {
  it('replaces each facility wherever it lives with the throwing, fixed value', async () => {
    const { global, proto } = fakeGlobal();
    lockNetwork(global);
    for (const name of ['fetch', 'WebSocket', 'postMessage', 'importScripts', 'indexedDB']) {
      expect(global[name]).toBe(blocked);
      expect(() => (global[name] as () => void)()).toThrow('Network access is not available in scripts.');
    }
    const desc = Object.getOwnPropertyDescriptor(proto, 'importScripts');
    expect(desc).toMatchObject({ writable: false, configurable: false });
    expect((global['navigator'] as Record<string, unknown>)['sendBeacon']).toBe(blocked);
    expect((global['navigator'] as Record<string, unknown>)['userAgent']).toBe('test');
    expect(await liveFacilities(global, refused)).toEqual([]);
  });

  it('reports a facility that refused to be locked, and module loading that still works', async () => {
    const { global } = fakeGlobal();
    Object.defineProperty(global, 'XMLHttpRequest', { value: class {}, writable: false, configurable: false });
    Object.defineProperty(Object.getPrototypeOf(global), 'caches', { get: () => ({}), configurable: false });
    lockNetwork(global);
    expect(await liveFacilities(global, loads)).toEqual(['XMLHttpRequest', 'caches', 'import()']);
  });

  it('reports a facility that nobody locked', async () => {
    const { global } = fakeGlobal();
    lockNetwork(global);
    Object.getPrototypeOf(global)['EventSource'] = class {};
    expect(await liveFacilities(global, refused)).toEqual(['EventSource']);
  });
});
