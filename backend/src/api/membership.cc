#include "api/membership.h"

#include <string>

namespace velmora::backend {

Checked<Membership> require_role(ActionContext& ctx, std::int64_t workspace_id, Role needed,
                                 std::string_view not_found) {
  auto membership = store::find_membership(ctx.db, workspace_id, ctx.me().id);
  if (!membership) return fail(ApiError::NotFound, std::string(not_found));
  if (membership->role < needed) return fail(ApiError::Forbidden);
  return *membership;
}

}  // namespace velmora::backend
