import type { ConfirmOptions } from '../../core/dialog/dialog-types';

/** The question before leaving open requests with unsaved changes, naming them. */
export function leaveQuestion(names: readonly string[]): ConfirmOptions {
  const quoted = names.map((n) => `"${n}"`);
  const list = quoted.length === 1 ? quoted[0] : `${quoted.slice(0, -1).join(', ')} and ${quoted[quoted.length - 1]}`;
  return {
    title: 'Leave without saving?',
    message: `${list} ${quoted.length === 1 ? 'has' : 'have'} changes that are not saved.`,
    confirmText: 'Discard changes',
    danger: true,
  };
}
