/*
 * Creates, lists and changes workspaces, and keeps each creation in step with the members and
 * environments tables. Ownership shows in two places, the owner_id column and the owner's
 * membership role, and only creation writes both here. Lists start from membership, so a user sees
 * the workspaces they belong to, owned or not.
 */
#include "store/workspaces.h"

#include "store/environments.h"
#include "store/members.h"

namespace velmora::backend::store {

std::vector<WorkspaceListing> workspaces_of_user(Connection& db, std::int64_t user_id) {
  // m is the user's own membership and supplies the role, o is the owner, and the subquery counts
  // all members, the user included.
  auto stmt = db.prepare(
      "SELECT w.id, w.name, w.description, w.type, m.role, o.name,"
      " (SELECT count(*) FROM workspace_members c WHERE c.workspace_id = w.id)"
      " FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id JOIN users o ON o.id = w.owner_id"
      " WHERE m.user_id = ?"
      " ORDER BY CASE WHEN w.type = 'personal' THEN 0 ELSE 1 END, lower(w.name), w.id");
  return stmt.bind_all(user_id).collect([](const Statement& row) {
    return WorkspaceListing{
        {row.int64(0), row.text(1), row.optional_text(2), row.text(3)}, read_role(row, 4), row.text(5), row.int64(6)};
  });
}

std::optional<WorkspaceRow> find_workspace(Connection& db, std::int64_t id) {
  auto stmt = db.prepare("SELECT id, name, description, type FROM workspaces WHERE id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return WorkspaceRow{stmt.int64(0), stmt.text(1), stmt.optional_text(2), stmt.text(3)};
}

// Makes three writes that depend on each other. The caller needs a transaction around them, or a
// failure halfway leaves a workspace without its member or globals.
std::int64_t create_workspace(Connection& db, const NewWorkspace& workspace, std::int64_t now) {
  auto id = db.prepare(
                  "INSERT INTO workspaces (name, description, type, owner_id, created_at, updated_at)"
                  " VALUES (?, ?, ?, ?, ?, ?) RETURNING id")
                .bind_all(workspace.name, workspace.description, workspace.type, workspace.owner_id, now, now)
                .run_for_id();
  insert_member(db, id, workspace.owner_id, Role::Owner, now);
  create_globals(db, id, now);
  return id;
}

void update_workspace(Connection& db, std::int64_t id, std::string_view name,
                      const std::optional<std::string>& description, std::int64_t now) {
  // Both fields are overwritten, so a caller changing just the name must pass the current
  // description too.
  db.prepare("UPDATE workspaces SET name = ?, description = ?, updated_at = ? WHERE id = ?")
      .bind_all(name, description, now, id)
      .run();
}

// Leaves the membership roles alone; a caller handing over a workspace has to change those itself,
// in the same transaction.
void set_workspace_owner(Connection& db, std::int64_t id, std::int64_t user_id) {
  db.prepare("UPDATE workspaces SET owner_id = ? WHERE id = ?").bind_all(user_id, id).run();
}

void delete_workspace(Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM workspaces WHERE id = ?").bind_all(id).run();
}

}  // namespace velmora::backend::store
