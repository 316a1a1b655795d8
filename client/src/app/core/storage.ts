// Browser storage may be missing or refuse access (private modes, blocked site data);
// the session then lives in memory only, so every access here fails quietly.

/** The stored text under `key`, or null when absent or unreadable. */
export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores `value` under `key`; a refused write is skipped. */
export function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The in-memory value still changes and lasts until the page closes.
  }
}

/** Removes `key`; a refused removal is skipped. */
export function removeStored(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Nothing to undo: the in-memory value is what the client uses.
  }
}
