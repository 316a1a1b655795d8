/**
 * The fork dialog as a page outside the workbench reaches it: what it opens with, what it
 * closes with, and the token its component comes through. The dialog itself is the
 * workbench's; the app provides `FORK_DIALOG`, so a page offers "Fork" without importing the
 * workbench, and the dialog's code loads with its first opening.
 */
import type { ComponentType } from '@angular/cdk/portal';
import { InjectionToken } from '@angular/core';

/** What opens the fork dialog: a collection of a workspace by id, or a published one by its token. */
export type ForkDialogData = { name: string } & ({ collectionId: number } | { token: string });

/** The reply of a fork: at least the new copy's id and workspace. */
export interface ForkResult {
  id: number;
  workspace_id: number;
  name?: string;
}

/** Loads the fork dialog's component; it closes with the `ForkResult`, or with nothing when cancelled. */
export const FORK_DIALOG = new InjectionToken<() => Promise<ComponentType<unknown>>>('FORK_DIALOG');
