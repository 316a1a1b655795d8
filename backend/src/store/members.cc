/*
 * Reads and changes the memberships that link users to workspaces. Roles are stored as text:
 * role_text writes them, and read_role turns them back for the row readers here and for the
 * invites store. The changing functions apply what they are given and make no check of who asks or
 * whether an owner remains, so such rules belong to the caller.
 */
#include "store/members.h"

namespace velmora::backend::store {

// Text that names no role reads as Viewer instead of failing.
Role read_role(const Statement& stmt, int column) { return role_from_text(stmt.text(column)).value_or(Role::Viewer); }

std::optional<Membership> find_membership(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  auto stmt = db.prepare(
      "SELECT w.name, w.type, m.role FROM workspaces w"
      " JOIN workspace_members m ON m.workspace_id = w.id AND m.user_id = ?"
      " WHERE w.id = ?");
  // The user comes first because the placeholder in the JOIN precedes the one in the WHERE.
  stmt.bind_all(user_id, workspace_id);
  if (!stmt.step()) return std::nullopt;
  return Membership{workspace_id, stmt.text(0), stmt.text(1), read_role(stmt, 2)};
}

std::optional<Role> member_role(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  auto stmt = db.prepare("SELECT role FROM workspace_members WHERE workspace_id = ? AND user_id = ?");
  stmt.bind_all(workspace_id, user_id);
  if (!stmt.step()) return std::nullopt;
  // Unlike read_role there is no fallback: unknown text gives nullopt, the same answer as for a
  // user who is not a member.
  return role_from_text(stmt.text(0));
}

// The CASE turns roles into ranks, since sorting the text itself would put admin before owner. Any
// role other than the first three ranks 3, last.
std::vector<MemberRow> members_of_workspace(Connection& db, std::int64_t workspace_id) {
  auto stmt = db.prepare(
      "SELECT u.id, u.name, u.email, m.role, m.joined_at FROM workspace_members m JOIN users u ON u.id = m.user_id"
      " WHERE m.workspace_id = ?"
      " ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 WHEN 'editor' THEN 2 ELSE 3 END,"
      " lower(u.name), u.id");
  return stmt.bind_all(workspace_id).collect([](const Statement& row) {
    return MemberRow{row.int64(0), row.text(1), row.text(2), read_role(row, 3), row.int64(4)};
  });
}

// Only the given address is lowered, so the match relies on users' addresses being stored in lower
// case.
bool email_is_member(Connection& db, std::int64_t workspace_id, std::string_view email) {
  auto stmt = db.prepare(
      "SELECT 1 FROM workspace_members m JOIN users u ON u.id = m.user_id"
      " WHERE m.workspace_id = ? AND u.email = lower(?)");
  stmt.bind_all(workspace_id, email);
  return stmt.step();
}

void insert_member(Connection& db, std::int64_t workspace_id, std::int64_t user_id, Role role, std::int64_t now) {
  db.prepare("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
      .bind_all(workspace_id, user_id, role_text(role), now)
      .run();
}

// One statement both tests and inserts, so no separate lookup can go out of date in between. On a
// conflict run() reports no changed row, the result is false, and the existing role and joined_at
// stay.
bool insert_member_if_absent(Connection& db, std::int64_t workspace_id, std::int64_t user_id, Role role,
                             std::int64_t now) {
  return db.prepare(
               "INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)"
               " ON CONFLICT DO NOTHING")
             .bind_all(workspace_id, user_id, role_text(role), now)
             .run() == 1;
}

// Updates nothing, and reports nothing, when the user is not a member.
void set_member_role(Connection& db, std::int64_t workspace_id, std::int64_t user_id, Role role) {
  db.prepare("UPDATE workspace_members SET role = ? WHERE workspace_id = ? AND user_id = ?")
      .bind_all(role_text(role), workspace_id, user_id)
      .run();
}

void delete_member(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  db.prepare("DELETE FROM workspace_members WHERE workspace_id = ? AND user_id = ?")
      .bind_all(workspace_id, user_id)
      .run();
}

}  // namespace velmora::backend::store
