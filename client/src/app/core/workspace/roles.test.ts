import { ROLE_RANK, canEditMember, canManage, canWrite, isOwner, roleLabel } from './roles';

describe('roles', () => {
  it('ranks the four roles 1 to 4', () => {
    expect(ROLE_RANK).toEqual({ viewer: 1, editor: 2, admin: 3, owner: 4 });
  });

  const rights: { role: string | null; write: boolean; manage: boolean; owner: boolean; label: string }[] = [
    { role: 'viewer', write: false, manage: false, owner: false, label: 'Viewer' },
    { role: 'editor', write: true, manage: false, owner: false, label: 'Editor' },
    { role: 'admin', write: true, manage: true, owner: false, label: 'Admin' },
    { role: 'owner', write: true, manage: true, owner: true, label: 'Owner' },
    { role: 'Owner', write: false, manage: false, owner: false, label: 'Owner' },
    { role: 'superuser', write: false, manage: false, owner: false, label: 'Superuser' },
    { role: 'toString', write: false, manage: false, owner: false, label: 'ToString' },
    { role: '', write: false, manage: false, owner: false, label: '' },
    { role: null, write: false, manage: false, owner: false, label: '' },
  ];
  for (const c of rights) {
    it(`rights of ${JSON.stringify(c.role)}`, () => {
      expect([canWrite(c.role), canManage(c.role), isOwner(c.role), roleLabel(c.role)]).toEqual([c.write, c.manage, c.owner, c.label]);
    });
  }

  const rows: { name: string; caller: string; member: { user_id: number; role: string }; want: boolean }[] = [
    { name: 'owner on an admin', caller: 'owner', member: { user_id: 2, role: 'admin' }, want: true },
    { name: 'owner on an editor', caller: 'owner', member: { user_id: 2, role: 'editor' }, want: true },
    { name: 'owner on the own row', caller: 'owner', member: { user_id: 1, role: 'owner' }, want: false },
    { name: 'admin on a viewer', caller: 'admin', member: { user_id: 2, role: 'viewer' }, want: true },
    { name: 'admin on another admin', caller: 'admin', member: { user_id: 2, role: 'admin' }, want: false },
    { name: 'admin on the owner', caller: 'admin', member: { user_id: 2, role: 'owner' }, want: false },
    { name: 'admin on the own row', caller: 'admin', member: { user_id: 1, role: 'admin' }, want: false },
    { name: 'editor on a viewer', caller: 'editor', member: { user_id: 2, role: 'viewer' }, want: false },
  ];
  for (const c of rows) {
    it(`row controls: ${c.name}`, () => {
      expect(canEditMember(c.caller, 1, c.member)).toBe(c.want);
    });
  }
});
