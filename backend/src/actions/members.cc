// Members: workspace_member_role, workspace_member_remove, workspace_member_leave,
// workspace_member_transfer.
//
// An admin manages editors and viewers; only the owner manages admins; nobody
// changes their own row; the owner's role moves only by transfer. Every change of
// a member's access, after its change event, ends that member's live channel of
// the workspace, so the client is authorised again under its new role, or not.
#include "store/members.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "realtime/change_feed.h"
#include "store/workspaces.h"

namespace velmora::backend {

namespace {

// The rules for acting on another member's row; success when the caller may.
Result<void, Failure> check_managed_target(const Membership& mine, std::int64_t my_id, std::int64_t target_id,
                                           std::optional<Role> target) {
  // Must come first, because the checks below dereference `target`.
  if (!target) return fail(ApiError::NotFound, "That person is not a member of this workspace.");
  // Tested before the roles, so an owner who picks their own row gets this answer and not the one
  // about transfer.
  if (target_id == my_id) return fail(ApiError::Forbidden, "You cannot change your own membership here.");
  if (*target == Role::Owner) {
    return fail(ApiError::Forbidden, "The owner's role changes only when ownership is transferred.");
  }
  // Both callers have already required Admin, so `mine` is an admin or the owner here. An admin
  // may act on an editor or viewer, but not on a fellow admin.
  if (*target == Role::Admin && mine.role != Role::Owner) {
    return fail(ApiError::Forbidden, "Only the owner can manage admins.");
  }
  return {};
}

}  // namespace

// Two roles are judged separately: the one the target has now, by check_managed_target, and the
// one they would get, below. An admin promoting an editor to admin passes the first and is stopped
// by the second.
Outcome workspace_member_role(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto user_id = f.id("user_id");
  std::string role_name = f.text("role");
  auto role = role_from_text(role_name);
  if (!f.has_error("role") && (!role || *role == Role::Owner)) f.add("role", "Choose admin, editor or viewer.");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Admin);
  if (!mine) return mine.error();
  // Read inside the transaction that writes the new role, so the rules are applied to the row that
  // is about to change.
  auto target = store::member_role(ctx.db, workspace_id, user_id);
  if (auto may = check_managed_target(*mine, ctx.me().id, user_id, target); !may) return may.error();
  if (*role == Role::Admin && mine->role != Role::Owner) {
    return fail(ApiError::Forbidden, "Only the owner can make someone an admin.");
  }
  store::set_member_role(ctx.db, workspace_id, user_id, *role);
  tx.commit();
  publish_change(ctx, workspace_id, "member", "role", {{"user_id", user_id}, {"role", role_text(*role)}});
  // Has to follow the commit: a client authorised again before it could still be given its old
  // role.
  ctx.services.feed.member_access_changed(workspace_id, user_id);
  return Success{nullptr, {}};
}

// Follows the same target rules as workspace_member_role, so nobody can remove themselves here;
// that goes through workspace_member_leave.
Outcome workspace_member_remove(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto user_id = f.id("user_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Admin);
  if (!mine) return mine.error();
  auto target = store::member_role(ctx.db, workspace_id, user_id);
  if (auto may = check_managed_target(*mine, ctx.me().id, user_id, target); !may) return may.error();
  store::delete_member(ctx.db, workspace_id, user_id);
  tx.commit();
  publish_change(ctx, workspace_id, "member", "removed", {{"user_id", user_id}});
  ctx.services.feed.member_access_changed(workspace_id, user_id);
  return Success{nullptr, {}};
}

Outcome workspace_member_leave(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  // Viewer is enough, as any member may leave.
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  // Keeps a workspace from losing its owner. Both kinds of workspace refuse; is_team only picks
  // the message, since a personal one cannot be transferred either.
  if (mine->role == Role::Owner) {
    return fail(ApiError::Forbidden, mine->is_team() ? "The owner cannot leave. Transfer ownership first."
                                                     : "Your personal workspace cannot be left.");
  }
  store::delete_member(ctx.db, workspace_id, ctx.me().id);
  tx.commit();
  publish_change(ctx, workspace_id, "member", "left", {{"user_id", ctx.me().id}});
  ctx.services.feed.member_access_changed(workspace_id, ctx.me().id);
  return Success{nullptr, {}};
}

Outcome workspace_member_transfer(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto user_id = f.id("user_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Owner);
  if (!mine) return mine.error();
  if (!mine->is_team()) return fail(ApiError::Forbidden, "Your personal workspace cannot be transferred.");
  // Needed for more than the message: with the same id twice, the writes below would make the
  // caller Owner and then Admin, leaving the workspace with no member in the owner role.
  if (user_id == ctx.me().id) return fail(ApiError::Forbidden, "You already own this workspace.");
  // Only membership matters, not the present role, so a viewer can become owner directly.
  if (!store::member_role(ctx.db, workspace_id, user_id)) {
    return fail(ApiError::NotFound, "That person is not a member of this workspace.");
  }
  // Ownership is kept in two places, the member rows and the workspace itself, so all three writes
  // belong to one transaction. If 7 hands over to 9, then 9 becomes owner, 7 becomes admin, and
  // the workspace names 9.
  store::set_member_role(ctx.db, workspace_id, user_id, Role::Owner);
  store::set_member_role(ctx.db, workspace_id, ctx.me().id, Role::Admin);
  store::set_workspace_owner(ctx.db, workspace_id, user_id);
  tx.commit();
  // Two members changed role, so each gets an event and each has their live channel ended; the
  // former owner must not keep one authorised as owner.
  publish_change(ctx, workspace_id, "member", "role", {{"user_id", user_id}, {"role", "owner"}});
  publish_change(ctx, workspace_id, "member", "role", {{"user_id", ctx.me().id}, {"role", "admin"}});
  ctx.services.feed.member_access_changed(workspace_id, user_id);
  ctx.services.feed.member_access_changed(workspace_id, ctx.me().id);
  return Success{nullptr, {}};
}

}  // namespace velmora::backend
