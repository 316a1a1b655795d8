/*
 * Keeps workspace invitations, found by token hash, by id or by address. Expiry is never written
 * to a row: the listing queries compare expires_at with the caller's `now`, and an invite whose
 * expires_at equals `now` is already out. Addresses given for lookup are lowered in SQL and
 * compared with the stored text as it is.
 */
#include "store/invites.h"

#include "store/members.h"

namespace velmora::backend::store {

// Filters on neither status nor expiry, so accepted and expired invites are returned too; the
// caller must look at `status` and `expires_at`. The inner joins give nullopt when the workspace
// or inviter row is gone.
std::optional<InviteRow> find_invite_by_token(Connection& db, std::string_view token_hash) {
  auto stmt = db.prepare(
      "SELECT i.id, i.workspace_id, w.name, u.name, i.email, i.role, i.status, i.expires_at"
      " FROM workspace_invites i JOIN workspaces w ON w.id = i.workspace_id JOIN users u ON u.id = i.inviter_id"
      " WHERE i.token_hash = ?");
  stmt.bind_all(token_hash);
  if (!stmt.step()) return std::nullopt;
  return InviteRow{stmt.int64(0), stmt.int64(1),      stmt.text(2), stmt.text(3),
                   stmt.text(4),  read_role(stmt, 5), stmt.text(6), stmt.int64(7)};
}

// Expiry is not tested here: a pending invite past its time still yields its workspace.
std::optional<std::int64_t> workspace_of_pending_invite(Connection& db, std::int64_t id) {
  auto stmt = db.prepare("SELECT workspace_id FROM workspace_invites WHERE id = ? AND status = 'pending'");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return stmt.int64(0);
}

std::vector<PendingInvite> pending_invites(Connection& db, std::int64_t workspace_id, std::int64_t now) {
  auto stmt = db.prepare(
      "SELECT id, email, role, expires_at FROM workspace_invites"
      " WHERE workspace_id = ? AND status = 'pending' AND expires_at > ? ORDER BY created_at, id");
  return stmt.bind_all(workspace_id, now).collect([](const Statement& row) {
    return PendingInvite{row.int64(0), row.text(1), read_role(row, 2), row.int64(3)};
  });
}

std::vector<OpenInvite> open_invites_for_email(Connection& db, std::string_view email, std::int64_t now) {
  auto stmt = db.prepare(
      "SELECT workspace_id, role FROM workspace_invites"
      " WHERE email = lower(?) AND status = 'pending' AND expires_at > ?");
  return stmt.bind_all(email, now).collect([](const Statement& row) {
    return OpenInvite{row.int64(0), read_role(row, 1)};
  });
}

// The delete also clears an expired pending invite, while accepted ones stay as they are. These
// are two statements with no transaction opened here. The address is inserted as given, so it must
// already be in lower case, or later lookups miss it.
std::int64_t put_invite(Connection& db, const NewInvite& invite, std::int64_t now) {
  db.prepare("DELETE FROM workspace_invites WHERE workspace_id = ? AND email = lower(?) AND status = 'pending'")
      .bind_all(invite.workspace_id, invite.email)
      .run();
  return db
      .prepare(
          "INSERT INTO workspace_invites (workspace_id, email, role, token_hash, inviter_id, expires_at,"
          " created_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id")
      .bind_all(invite.workspace_id, invite.email, role_text(invite.role), invite.token_hash, invite.inviter_id,
                invite.expires_at, now)
      .run_for_id();
}

// Changes the row whatever its status or expiry, so the caller checks both beforehand.
void mark_invite_accepted(Connection& db, std::int64_t id, std::int64_t now) {
  db.prepare("UPDATE workspace_invites SET status = 'accepted', accepted_at = ? WHERE id = ?").bind_all(now, id).run();
}

// Uses the same conditions as open_invites_for_email, so the same `now` covers the same rows. List
// them first: once marked, they no longer appear there.
void mark_open_invites_accepted(Connection& db, std::string_view email, std::int64_t now) {
  db.prepare(
        "UPDATE workspace_invites SET status = 'accepted', accepted_at = ?"
        " WHERE email = lower(?) AND status = 'pending' AND expires_at > ?")
      .bind_all(now, email, now)
      .run();
}

void delete_invite(Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM workspace_invites WHERE id = ?").bind_all(id).run();
}

}  // namespace velmora::backend::store
