/*
 * Picks the request's own record, else the first inherited one that sets a type, else {"type":
 * "none"}.
 */
#include "sending/auth_in_effect.h"

namespace velmora::backend::sending {
namespace {

// A type that is not a string, such as 5, also counts as inheriting.
bool inherits(const nlohmann::json& auth) {
  if (!auth.is_object()) return true;
  auto type = auth.find("type");
  return type == auth.end() || !type->is_string() || type->get_ref<const std::string&>() == "inherit";
}

}  // namespace

nlohmann::json auth_in_effect(const nlohmann::json& own, std::span<const nlohmann::json> inherited) {
  if (!inherits(own)) return own;
  for (const nlohmann::json& auth : inherited) {
    if (!inherits(auth)) return auth;
  }
  return {{"type", "none"}};
}

}  // namespace velmora::backend::sending
