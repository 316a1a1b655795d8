/** A member's role in a workspace. */
export type Role = 'viewer' | 'editor' | 'admin' | 'owner';

/** Every permission test of the client compares these ranks, never the role texts. */
export const ROLE_RANK: Readonly<Record<Role, number>> = { viewer: 1, editor: 2, admin: 3, owner: 4 };

// A role text outside the four has no rank, so it passes no rank test.
function rank(role: string | null | undefined): number {
  return role !== null && role !== undefined && Object.hasOwn(ROLE_RANK, role) ? ROLE_RANK[role as Role] : 0;
}

/** At least an editor: may change shared data. */
export function canWrite(role: string | null | undefined): boolean {
  return rank(role) >= ROLE_RANK.editor;
}

/** At least an admin: may manage members and settings. */
export function canManage(role: string | null | undefined): boolean {
  return rank(role) >= ROLE_RANK.admin;
}

/** The owner, by the role text. */
export function isOwner(role: string | null | undefined): boolean {
  return role === 'owner';
}

/** The role word with a capital first letter, as badges and sentences show it. */
export function roleLabel(role: string | null | undefined): string {
  const word = role ?? '';
  return word === '' ? '' : word[0].toUpperCase() + word.slice(1);
}

/** The badge colour class: owner accent, viewer muted, editor and admin the variable colours. */
export function roleTone(role: string | null | undefined): 'ws-tone-owner' | 'ws-tone-viewer' | 'ws-tone-variant' {
  if (role === 'owner') return 'ws-tone-owner';
  if (role === 'viewer') return 'ws-tone-viewer';
  return 'ws-tone-variant';
}

/**
 * Whether the caller gets controls on a member's row: managers only, never on the owner or
 * their own row, and on another admin only when the caller is the owner.
 */
export function canEditMember(callerRole: string | null | undefined, callerId: number, member: { user_id: number; role: string }): boolean {
  return (
    canManage(callerRole) && member.role !== 'owner' && member.user_id !== callerId && (member.role !== 'admin' || isOwner(callerRole))
  );
}
