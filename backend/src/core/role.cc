/*
 * Converts roles to and from text by exact, case-sensitive comparison, so "Admin" gives nullopt.
 */
#include "core/role.h"

namespace velmora::backend {

std::optional<Role> role_from_text(std::string_view text) {
  if (text == "viewer") return Role::Viewer;
  if (text == "editor") return Role::Editor;
  if (text == "admin") return Role::Admin;
  if (text == "owner") return Role::Owner;
  return std::nullopt;
}

std::string_view role_text(Role role) {
  switch (role) {
    case Role::Viewer:
      return "viewer";
    case Role::Editor:
      return "editor";
    case Role::Admin:
      return "admin";
    case Role::Owner:
      return "owner";
  }
  // Reached only by a value outside the enumeration, which then reads as the lowest rank.
  return "viewer";
}

}  // namespace velmora::backend
