import { Injectable } from '@angular/core';
import { readStored } from '../core/storage';

const LAST_KEY = 'vl_last_workspace';

/** The user's workspaces; for now the remembered last workspace. */
@Injectable({ providedIn: 'root' })
export class WorkspaceService {
  /** The remembered workspace id, or null when none (or not a positive whole number). */
  lastUsed(): number | null {
    const id = Number(readStored(LAST_KEY) ?? 0);
    // The id builds the address /w/<id>, so only a positive whole number counts.
    return Number.isSafeInteger(id) && id > 0 ? id : null;
  }
}
