import type { InviteDetails } from '../../core/workspace/workspace-types';

/** Which of the invite page's views applies, in the page's order of cases. */
export type InviteView = 'accepted' | 'closed' | 'accept' | 'other-account' | 'sign-in' | 'register';

/** The two addresses match when equal in lower case; an absent one counts as empty. */
export function sameEmail(a: string | null | undefined, b: string | null | undefined): boolean {
  return (a ?? '').toLowerCase() === (b ?? '').toLowerCase();
}

export function inviteView(invite: InviteDetails, signedIn: boolean, userEmail: string | null | undefined): InviteView {
  if (invite.status === 'accepted') return 'accepted';
  if (invite.status !== 'pending') return 'closed';
  if (signedIn) return sameEmail(userEmail, invite.email) ? 'accept' : 'other-account';
  return invite.has_account ? 'sign-in' : 'register';
}
