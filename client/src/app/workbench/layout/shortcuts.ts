/**
 * The workbench's page-wide keys: Ctrl (Cmd on macOS) + S saves and Ctrl (Cmd) + Enter sends
 * the active tab. S is told by the key (either case) or, on layouts where that key types
 * another letter, by its place on the keyboard.
 */

export type Shortcut = 'save' | 'send' | null;

type KeyFacts = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey'>;

/** What a key press asks of the workbench; null leaves it to the page. */
export function shortcutFor(event: KeyFacts, hasActiveTab: boolean): Shortcut {
  if (!(event.ctrlKey || event.metaKey) || !hasActiveTab) return null;
  if (event.key === 's' || event.key === 'S' || event.code === 'KeyS') return 'save';
  if (event.key === 'Enter') return 'send';
  return null;
}
