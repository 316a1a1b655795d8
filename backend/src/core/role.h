// Workspace roles, as every layer names them.
//
// Ranks: viewer 1, editor 2, admin 3, owner 4, so `role >= Role::Editor` reads as
// "may write". The texts are those of the database's role columns and the replies.
#pragma once

#include <optional>
#include <string_view>

namespace velmora::backend {

enum class Role { Viewer = 1, Editor = 2, Admin = 3, Owner = 4 };

// The role a text names, or nullopt for any other text.
std::optional<Role> role_from_text(std::string_view text);

// "viewer", "editor", "admin" or "owner".
std::string_view role_text(Role role);

}  // namespace velmora::backend
