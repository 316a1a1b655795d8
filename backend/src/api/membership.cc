#include "api/membership.h"

namespace velmora::backend {

std::optional<Role> role_from_text(std::string_view text) {
  if (text == "viewer") return Role::Viewer;
  if (text == "editor") return Role::Editor;
  if (text == "admin") return Role::Admin;
  if (text == "owner") return Role::Owner;
  return std::nullopt;
}

std::string_view role_text(Role role) {
  switch (role) {
    case Role::Viewer:
      return "viewer";
    case Role::Editor:
      return "editor";
    case Role::Admin:
      return "admin";
    case Role::Owner:
      return "owner";
  }
  return "viewer";
}

Checked<Membership> require_role(ActionContext& ctx, std::int64_t workspace_id, Role needed,
                                 std::string_view not_found) {
  auto stmt = ctx.db.prepare(
      "SELECT w.name, w.type, m.role FROM workspaces w"
      " JOIN workspace_members m ON m.workspace_id = w.id AND m.user_id = ?"
      " WHERE w.id = ?");
  stmt.bind_all(ctx.me().id, workspace_id);
  if (!stmt.step()) return fail(ApiError::NotFound, std::string(not_found));
  Membership membership;
  membership.workspace_id = workspace_id;
  membership.workspace_name = stmt.text(0);
  membership.workspace_type = stmt.text(1);
  membership.role = role_from_text(stmt.text(2)).value_or(Role::Viewer);
  if (membership.role < needed) return fail(ApiError::Forbidden);
  return membership;
}

std::optional<Role> member_role(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  auto stmt = db.prepare("SELECT role FROM workspace_members WHERE workspace_id = ? AND user_id = ?");
  stmt.bind_all(workspace_id, user_id);
  if (!stmt.step()) return std::nullopt;
  return role_from_text(stmt.text(0));
}

}  // namespace velmora::backend
