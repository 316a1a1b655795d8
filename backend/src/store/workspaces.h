// The workspaces table: personal and team workspaces and their owners.
//
// A workspace is always created together with its owner's membership row, so no
// workspace is ever without an owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"
#include "db/database.h"

namespace velmora::backend::store {

inline constexpr std::string_view kPersonalWorkspace = "personal";
inline constexpr std::string_view kTeamWorkspace = "team";

struct WorkspaceRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::string type;  // kPersonalWorkspace or kTeamWorkspace
};

// A workspace as one of its members sees it in their list.
struct WorkspaceListing {
  WorkspaceRow workspace;
  Role role = Role::Viewer;
  std::string owner_name;
  std::int64_t members_count = 0;
};

struct NewWorkspace {
  std::string name;
  std::optional<std::string> description;
  std::string_view type;
  std::int64_t owner_id = 0;
};

// The user's workspaces: the personal one first, then by name (letter case aside), then by id.
std::vector<WorkspaceListing> workspaces_of_user(Connection& db, std::int64_t user_id);

std::optional<WorkspaceRow> find_workspace(Connection& db, std::int64_t id);

// Adds the workspace with its owner as member and its empty globals; returns the workspace's id.
std::int64_t create_workspace(Connection& db, const NewWorkspace& workspace, std::int64_t now);

void update_workspace(Connection& db, std::int64_t id, std::string_view name,
                      const std::optional<std::string>& description, std::int64_t now);

void set_workspace_owner(Connection& db, std::int64_t id, std::int64_t user_id);

// Deletes the workspace; its members and invites go with it.
void delete_workspace(Connection& db, std::int64_t id);

}  // namespace velmora::backend::store
