// The workspace_members table: who belongs to which workspace, with which role.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"
#include "db/database.h"
#include "store/workspaces.h"

namespace velmora::backend::store {

// A workspace seen through one user's membership of it.
struct Membership {
  std::int64_t workspace_id = 0;
  std::string workspace_name;
  std::string workspace_type;  // kPersonalWorkspace or kTeamWorkspace
  Role role = Role::Viewer;

  bool is_team() const { return workspace_type == kTeamWorkspace; }
};

struct MemberRow {
  std::int64_t user_id = 0;
  std::string name;
  std::string email;
  Role role = Role::Viewer;
  std::int64_t joined_at = 0;
};

// The user's membership of the workspace, or nullopt when either is unknown or the
// user is not a member.
std::optional<Membership> find_membership(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

// A member's role, or nullopt when the user is not a member.
std::optional<Role> member_role(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

// The workspace's members: owner, admins, editors, viewers, each by name (letter case aside), then by id.
std::vector<MemberRow> members_of_workspace(Connection& db, std::int64_t workspace_id);

// Whether an account with the address is a member.
bool email_is_member(Connection& db, std::int64_t workspace_id, std::string_view email);

void insert_member(Connection& db, std::int64_t workspace_id, std::int64_t user_id, Role role, std::int64_t now);

// Adds the member unless they already are one; true when added.
bool insert_member_if_absent(Connection& db, std::int64_t workspace_id, std::int64_t user_id, Role role,
                             std::int64_t now);

void set_member_role(Connection& db, std::int64_t workspace_id, std::int64_t user_id, Role role);

void delete_member(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

// Reads a role column (the schema's CHECK allows only the four texts).
Role read_role(const Statement& stmt, int column);

}  // namespace velmora::backend::store
