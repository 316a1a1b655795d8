/** The command call of the desktop program's global script interface. */
export interface DesktopCore {
  /** Runs an IPC command; resolves with its decoded result, rejects with its error (a text for this program's commands). */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
}

/** What the desktop window tells its pages besides the command call. */
export interface DesktopSettings {
  /** Origin of links to published documentation in the window; empty when it names none. */
  docsUrl: string;
}

interface DesktopGlobal {
  __VELMORA__?: { core?: DesktopCore; settings?: DesktopSettings };
}

/**
 * The desktop program's command call, or null in a browser. Looked up at every call, so a
 * caller never holds on to an interface that a reload has replaced.
 */
export function desktopCore(): DesktopCore | null {
  return (globalThis as DesktopGlobal).__VELMORA__?.core ?? null;
}

/** The desktop window's address for published documentation, or empty text in a browser. */
export function desktopDocsUrl(): string {
  return (globalThis as DesktopGlobal).__VELMORA__?.settings?.docsUrl ?? '';
}
