/** The command call of the desktop program's global script interface. */
export interface DesktopCore {
  /** Runs an IPC command; resolves with its decoded result, rejects with its error (a text for this program's commands). */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
}

interface DesktopGlobal {
  __VELMORA__?: { core?: DesktopCore };
}

/**
 * The desktop program's command call, or null in a browser. Looked up at every call, so a
 * caller never holds on to an interface that a reload has replaced.
 */
export function desktopCore(): DesktopCore | null {
  return (globalThis as DesktopGlobal).__VELMORA__?.core ?? null;
}
