// Workspaces: workspace_list, workspace_data, workspace_store, workspace_delete.
#include "store/workspaces.h"
#include "actions/collection_snapshots.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"
#include "realtime/change_feed.h"
#include "store/collections.h"
#include "store/invites.h"
#include "store/members.h"

namespace velmora::backend {

namespace {

// Absent text is sent as null, so a client can tell it from an empty string.
nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json workspace_json(const store::WorkspaceRow& workspace) {
  return {{"id", workspace.id},
          {"name", workspace.name},
          {"description", optional_text(workspace.description)},
          {"type", workspace.type}};
}

// Reads the row again, so a reply after a write shows what was stored. A row that is gone by then
// gives null, not an error.
nlohmann::json workspace_record(Connection& db, std::int64_t id) {
  auto workspace = store::find_workspace(db, id);
  return workspace ? workspace_json(*workspace) : nlohmann::json(nullptr);
}

}  // namespace

// No role check is needed: the rows are looked up by the caller's own id, and each carries the
// role from that listing.
Outcome workspace_list(ActionContext& ctx) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& listing : store::workspaces_of_user(ctx.db, ctx.me().id)) {
    auto row = workspace_json(listing.workspace);
    row["role"] = role_text(listing.role);
    row["owner_name"] = listing.owner_name;
    row["members_count"] = listing.members_count;
    rows.push_back(std::move(row));
  }
  return Success{rows, {}};
}

Outcome workspace_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();
  // The membership is kept, because its role decides below whether invites are listed and is also
  // sent as my_role.
  auto membership = require_role(ctx, id, Role::Viewer);
  if (!membership) return membership.error();

  nlohmann::json member_rows = nlohmann::json::array();
  for (const auto& member : store::members_of_workspace(ctx.db, id)) {
    member_rows.push_back({{"user_id", member.user_id},
                           {"name", member.name},
                           {"email", member.email},
                           {"role", role_text(member.role)},
                           {"joined_at", iso_time(member.joined_at)}});
  }

  // Pending invites are the managers' business; other members get an empty list.
  nlohmann::json invite_rows = nlohmann::json::array();
  // Compares by rank, so Admin and Owner both pass. This relies on the values of Role rising with
  // the rights they give.
  if (membership->role >= Role::Admin) {
    for (const auto& invite : store::pending_invites(ctx.db, id, now_seconds())) {
      invite_rows.push_back({{"id", invite.id},
                             {"email", invite.email},
                             {"role", role_text(invite.role)},
                             {"expires_at", iso_time(invite.expires_at)}});
    }
  }
  return Success{{{"workspace", workspace_record(ctx.db, id)},
                  {"my_role", role_text(membership->role)},
                  {"members", member_rows},
                  {"invites", invite_rows}},
                 {}};
}

// Creates a workspace when the body has no id and updates the named one when it has. Both paths
// share the same field checks, and all field errors are gathered before the first return.
Outcome workspace_store(ActionContext& ctx) {
  Fields f(ctx.body);
  std::optional<std::int64_t> id;
  if (f.has("id")) id = f.id("id");
  auto name_field = f.optional_text("name");
  auto description = f.optional_text("description");
  // Trimmed before it is measured, so spaces around a name of 100 characters do not count against
  // it, while a missing name or one of only spaces ends up empty and is refused.
  std::string name = trimmed(name_field.value_or(""));
  // When reading the field has already recorded an error for name, no second message is added to
  // it.
  if (!f.has_error("name") && (name.empty() || character_count(name) > kMaxNameLength)) {
    f.add("name", "Give the workspace a name (at most 100 characters).");
  }
  if (description && character_count(*description) > kMaxDescriptionLength) {
    f.add("description", "The description may be at most 500 characters.");
  }
  if (!f.ok()) return f.failure();
  // A description of only blanks becomes absent, the same as one that was not sent. Any other is
  // stored as sent, with its outer spaces, which also counted towards the limit above.
  if (description && trimmed(*description).empty()) description.reset();

  auto now = now_seconds();
  // There is no membership to check yet, and no change is published on this path.
  if (!id) {
    Transaction tx(ctx.db);
    auto new_id = store::create_workspace(ctx.db, {name, description, store::kTeamWorkspace, ctx.me().id}, now);
    tx.commit();
    return Success{workspace_record(ctx.db, new_id), {}};
  }

  Transaction tx(ctx.db);
  // The role is checked inside the transaction that makes the change, and a refused caller returns
  // before anything is written.
  auto mine = require_role(ctx, *id, Role::Admin);
  if (!mine) return mine.error();
  store::update_workspace(ctx.db, *id, name, description, now);
  tx.commit();
  // Published after the commit, so a client that reloads on the event finds the new name.
  publish_change(ctx, *id, "workspace", "updated", {{"id", *id}, {"name", name}});
  return Success{workspace_record(ctx.db, *id), {}};
}

Outcome workspace_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, id, Role::Owner);
  if (!mine) return mine.error();
  // Being the owner is not enough: only a team workspace can be deleted, whoever asks.
  if (!mine->is_team()) return fail(ApiError::Forbidden, "Your personal workspace cannot be deleted.");
  // Collected before the delete, while the workspace's collections are still there to find their
  // forks by.
  auto forks = store::workspaces_with_forks_of_workspace(ctx.db, id);
  store::delete_workspace(ctx.db, id);
  tx.commit();
  // The name comes from the membership read earlier, as the row no longer exists. The event must
  // go out before workspace_deleted ends the channel that carries it.
  publish_change(ctx, id, "workspace", "deleted", {{"id", id}, {"name", mine->workspace_name}});
  // Workspaces holding forks of the deleted collections get a new generation too, so their kept
  // collection lists are made again.
  for (auto workspace_id : forks) raise_workspace_generation(workspace_id);
  // Its channel ends too: a later workspace may be given the same id.
  ctx.services.feed.workspace_deleted(id);
  return Success{nullptr, {}};
}

}  // namespace velmora::backend
