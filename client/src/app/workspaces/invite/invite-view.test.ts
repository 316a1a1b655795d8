import type { InviteDetails } from '../../core/workspace/workspace-types';
import { inviteView, sameEmail } from './invite-view';

const INVITE: InviteDetails = {
  workspace_id: 5,
  workspace_name: 'Core',
  inviter_name: 'Ada',
  email: 'Grace@Example.com',
  role: 'editor',
  status: 'pending',
  has_account: true,
};

describe('invite page view', () => {
  const cases: { name: string; invite: Partial<InviteDetails>; signedIn: boolean; email?: string | null; want: string }[] = [
    { name: 'accepted, signed out', invite: { status: 'accepted' }, signedIn: false, want: 'accepted' },
    {
      name: 'accepted wins over a matching user',
      invite: { status: 'accepted' },
      signedIn: true,
      email: 'grace@example.com',
      want: 'accepted',
    },
    { name: 'expired', invite: { status: 'expired' }, signedIn: true, email: 'grace@example.com', want: 'closed' },
    { name: 'revoked', invite: { status: 'revoked' }, signedIn: false, want: 'closed' },
    { name: 'signed in, address differs only in case', invite: {}, signedIn: true, email: 'GRACE@example.COM', want: 'accept' },
    { name: 'signed in as someone else', invite: {}, signedIn: true, email: 'linus@example.com', want: 'other-account' },
    { name: 'signed in without a user record', invite: {}, signedIn: true, email: null, want: 'other-account' },
    { name: 'signed out with an account', invite: {}, signedIn: false, want: 'sign-in' },
    { name: 'signed out without an account', invite: { has_account: false }, signedIn: false, want: 'register' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(inviteView({ ...INVITE, ...c.invite }, c.signedIn, c.email)).toBe(c.want);
    });
  }

  it('compares absent addresses as empty text', () => {
    expect([sameEmail(null, ''), sameEmail(undefined, 'a@b.c'), sameEmail('A@B.C', 'a@b.c')]).toEqual([true, false, true]);
  });
});
