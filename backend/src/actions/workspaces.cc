// Workspaces: workspace_list, workspace_data, workspace_store, workspace_delete.
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"

namespace velmora::backend {

namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json workspace_record(Connection& db, std::int64_t id) {
  auto stmt = db.prepare("SELECT id, name, description, type FROM workspaces WHERE id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return nullptr;
  return {{"id", stmt.int64(0)}, {"name", stmt.text(1)}, {"description", optional_text(stmt.optional_text(2))},
          {"type", stmt.text(3)}};
}

}  // namespace

Outcome workspace_list(ActionContext& ctx) {
  auto stmt = ctx.db.prepare(
      "SELECT w.id, w.name, w.description, w.type, m.role, o.name,"
      " (SELECT count(*) FROM workspace_members c WHERE c.workspace_id = w.id)"
      " FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id JOIN users o ON o.id = w.owner_id"
      " WHERE m.user_id = ? ORDER BY w.type = 'personal' DESC, w.name COLLATE NOCASE, w.id");
  stmt.bind_all(ctx.me().id);
  nlohmann::json rows = nlohmann::json::array();
  while (stmt.step()) {
    rows.push_back({{"id", stmt.int64(0)},
                    {"name", stmt.text(1)},
                    {"description", optional_text(stmt.optional_text(2))},
                    {"type", stmt.text(3)},
                    {"role", stmt.text(4)},
                    {"owner_name", stmt.text(5)},
                    {"members_count", stmt.int64(6)}});
  }
  return Success{rows, {}};
}

Outcome workspace_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();
  auto membership = require_role(ctx, id, Role::Viewer);
  if (!membership) return membership.failure();

  auto members = ctx.db.prepare(
      "SELECT u.id, u.name, u.email, m.role, m.joined_at FROM workspace_members m JOIN users u ON u.id = m.user_id"
      " WHERE m.workspace_id = ?"
      " ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 WHEN 'editor' THEN 2 ELSE 3 END,"
      " u.name COLLATE NOCASE, u.id");
  members.bind_all(id);
  nlohmann::json member_rows = nlohmann::json::array();
  while (members.step()) {
    member_rows.push_back({{"user_id", members.int64(0)},
                           {"name", members.text(1)},
                           {"email", members.text(2)},
                           {"role", members.text(3)},
                           {"joined_at", iso_time(members.int64(4))}});
  }

  // Pending invites are the managers' business; other members get an empty list.
  nlohmann::json invite_rows = nlohmann::json::array();
  if (membership->role >= Role::Admin) {
    auto invites = ctx.db.prepare(
        "SELECT id, email, role, expires_at FROM workspace_invites"
        " WHERE workspace_id = ? AND status = 'pending' AND expires_at > ? ORDER BY created_at, id");
    invites.bind_all(id, now_seconds());
    while (invites.step()) {
      invite_rows.push_back({{"id", invites.int64(0)},
                             {"email", invites.text(1)},
                             {"role", invites.text(2)},
                             {"expires_at", iso_time(invites.int64(3))}});
    }
  }
  return Success{{{"workspace", workspace_record(ctx.db, id)},
                  {"my_role", role_text(membership->role)},
                  {"members", member_rows},
                  {"invites", invite_rows}},
                 {}};
}

Outcome workspace_store(ActionContext& ctx) {
  Fields f(ctx.body);
  std::optional<std::int64_t> id;
  if (f.has("id")) id = f.id("id");
  auto name_field = f.optional_text("name");
  auto description = f.optional_text("description");
  std::string name = trimmed(name_field.value_or(""));
  if (!f.has_error("name") && (name.empty() || character_count(name) > kMaxNameLength)) {
    f.add("name", "Give the workspace a name (at most 100 characters).");
  }
  if (description && character_count(*description) > kMaxDescriptionLength) {
    f.add("description", "The description may be at most 500 characters.");
  }
  if (!f.ok()) return f.failure();
  if (description && trimmed(*description).empty()) description.reset();

  auto now = now_seconds();
  if (!id) {
    Transaction tx(ctx.db);
    ctx.db.prepare("INSERT INTO workspaces (name, description, type, owner_id, created_at, updated_at)"
                   " VALUES (?, ?, 'team', ?, ?, ?)")
        .bind_all(name, description, ctx.me().id, now, now)
        .run();
    auto new_id = ctx.db.last_insert_id();
    ctx.db.prepare("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)")
        .bind_all(new_id, ctx.me().id, now)
        .run();
    tx.commit();
    return Success{workspace_record(ctx.db, new_id), {}};
  }

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, *id, Role::Admin);
  if (!mine) return mine.failure();
  ctx.db.prepare("UPDATE workspaces SET name = ?, description = ?, updated_at = ? WHERE id = ?")
      .bind_all(name, description, now, *id)
      .run();
  tx.commit();
  publish_change(ctx, *id, "workspace", "updated", {{"id", *id}, {"name", name}});
  return Success{workspace_record(ctx.db, *id), {}};
}

Outcome workspace_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto membership = require_role(ctx, id, Role::Owner);
  if (!membership) return membership.failure();
  if (!membership->is_team()) return fail(ApiError::Forbidden, "Your personal workspace cannot be deleted.");
  ctx.db.prepare("DELETE FROM workspaces WHERE id = ?").bind_all(id).run();
  tx.commit();
  publish_change(ctx, id, "workspace", "deleted", {{"id", id}, {"name", membership->workspace_name}});
  return Success{nullptr, {}};
}

}  // namespace velmora::backend
