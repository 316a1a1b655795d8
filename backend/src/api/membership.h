// The membership check every workspace action starts with.
//
// Writing needs editor, managing members and settings needs admin (core/role.h has
// the ranks). A caller who is not a member gets the same 404 as for a workspace that
// does not exist, so ids of other people's workspaces reveal nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "api/action.h"
#include "core/role.h"
#include "store/members.h"

namespace velmora::backend {

using store::Membership;

inline constexpr std::string_view kNoSuchWorkspace = "This workspace does not exist, or you are not a member of it.";

// The caller's membership of the workspace when their role ranks at least `needed`.
// Otherwise the failure to answer: 404 with `not_found` when the workspace is unknown
// or the caller is not a member (an action reached through a record's id passes the
// record's own sentence, so outsiders learn nothing), 403 for a role too low.
Result<Membership, Failure> require_role(ActionContext& ctx, std::int64_t workspace_id, Role needed,
                                         std::string_view not_found = kNoSuchWorkspace);
// The same, read through `db` (a group write's connection, say) for the user `user_id`.
Result<Membership, Failure> require_role(Connection& db, std::int64_t user_id, std::int64_t workspace_id, Role needed,
                                         std::string_view not_found = kNoSuchWorkspace);

}  // namespace velmora::backend
