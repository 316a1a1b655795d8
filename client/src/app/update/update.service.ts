import { Injectable, signal } from '@angular/core';
import { desktopCore } from '../core/desktop';

/** An available update, as the desktop program's update_check reports it. */
export interface UpdateInfo {
  version: string;
  current: string;
  notes: string | null;
  mobile: boolean;
}

export const FIRST_CHECK_DELAY_MS = 5_000;
export const CHECK_INTERVAL_MS = 360 * 60 * 1000;
export const INSTALL_FAILED_TEXT = 'The update could not be installed. Please try again later.';

/** Polls the desktop program for updates and installs one when the user accepts it. Inert in a browser. */
@Injectable({ providedIn: 'root' })
export class UpdateService {
  private readonly _available = signal<UpdateInfo | null>(null);
  private readonly _installing = signal(false);
  private readonly _error = signal('');
  /** The update on offer; the banner shows exactly while this holds a record. */
  readonly available = this._available.asReadonly();
  readonly installing = this._installing.asReadonly();
  /** The text of the last failed install; empty for none. */
  readonly error = this._error.asReadonly();

  private started = false;
  private dismissed = '';

  /** Arms the checks once per page, and only inside the desktop program. */
  start(): void {
    if (this.started || !desktopCore()) return;
    this.started = true;
    setTimeout(() => void this.check(), FIRST_CHECK_DELAY_MS);
    setInterval(() => void this.check(), CHECK_INTERVAL_MS);
  }

  /** Asks update_check once; a failure hides the offer without a word. */
  async check(): Promise<void> {
    const core = desktopCore();
    if (!core || this._installing()) return;
    try {
      const info = await core.invoke<UpdateInfo | null>('update_check');
      this._available.set(info && info.version !== this.dismissed ? info : null);
    } catch {
      this._available.set(null);
    }
  }

  /** Runs update_install for the offer; on the desktop a successful start ends the program. */
  async install(): Promise<void> {
    const core = desktopCore();
    const offer = this._available();
    if (!core || !offer) return;
    this._error.set('');
    this._installing.set(true);
    try {
      await core.invoke('update_install');
      if (offer.mobile) this._installing.set(false);
    } catch (error) {
      this._installing.set(false);
      this._error.set(typeof error === 'string' ? error : INSTALL_FAILED_TEXT);
    }
  }

  /** Puts the offered version off until the page is loaded again. */
  dismiss(): void {
    this.dismissed = this._available()?.version ?? '';
    this._available.set(null);
    this._error.set('');
  }
}
