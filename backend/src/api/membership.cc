/*
 * Looks up a user's membership of a workspace and compares its role with the one needed. The
 * context overload only supplies the caller's id and connection.
 */
#include "api/membership.h"

#include <string>

namespace velmora::backend {

Result<Membership, Failure> require_role(ActionContext& ctx, std::int64_t workspace_id, Role needed,
                                         std::string_view not_found) {
  return require_role(ctx.db, ctx.me().id, workspace_id, needed, not_found);
}

Result<Membership, Failure> require_role(Connection& db, std::int64_t user_id, std::int64_t workspace_id, Role needed,
                                         std::string_view not_found) {
  auto membership = store::find_membership(db, workspace_id, user_id);
  // Tested before the rank, so an outsider gets 404 and only members can see a 403.
  if (!membership) return fail(ApiError::NotFound, std::string(not_found));
  if (membership->role < needed) return fail(ApiError::Forbidden);
  return *membership;
}

}  // namespace velmora::backend
