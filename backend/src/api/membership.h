// Workspace roles and the membership check every workspace action starts with.
//
// Ranks: viewer 1, editor 2, admin 3, owner 4. Writing needs editor, managing members
// and settings needs admin. A caller who is not a member gets the same 404 as for a
// workspace that does not exist, so ids of other people's workspaces reveal nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/action.h"

namespace velmora::backend {

enum class Role { Viewer = 1, Editor = 2, Admin = 3, Owner = 4 };

std::optional<Role> role_from_text(std::string_view text);
std::string_view role_text(Role role);

struct Membership {
  std::int64_t workspace_id = 0;
  std::string workspace_name;
  std::string workspace_type;  // "personal" or "team"
  Role role = Role::Viewer;

  bool is_team() const { return workspace_type == "team"; }
};

inline constexpr std::string_view kNoSuchWorkspace = "This workspace does not exist, or you are not a member of it.";

// The caller's membership of the workspace when their role ranks at least `needed`.
// Otherwise the failure to answer: 404 with `not_found` when the workspace is unknown
// or the caller is not a member (an action reached through a record's id passes the
// record's own sentence, so outsiders learn nothing), 403 for a role too low.
Checked<Membership> require_role(ActionContext& ctx, std::int64_t workspace_id, Role needed,
                                 std::string_view not_found = kNoSuchWorkspace);

// A member's role, or nullopt when the user is not a member.
std::optional<Role> member_role(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

}  // namespace velmora::backend
