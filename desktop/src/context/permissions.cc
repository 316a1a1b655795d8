/*
 * Answers whether a page may call an operation by looking up one joined key in two tables of
 * grants. The same matching runs over the allowed and the denied table, and an allowed match
 * counts only when the denied table has none, so a denial wins whatever the order of the grants.
 */
#include "context/permissions.h"

#include <fnmatch.h>

namespace velmora {
namespace {

bool matches(const Grant& grant, std::string_view window_label, PageContext context) {
  if (grant.context != context) return false;
  // fnmatch needs a terminated C string, which a string_view does not promise, hence the copy.
  const std::string label(window_label);
  for (const std::string& pattern : grant.windows) {
    if (fnmatch(pattern.c_str(), label.c_str(), 0) == 0) return true;
  }
  return false;
}

bool any_match(const std::map<std::string, std::vector<Grant>>& table, const std::string& key,
               std::string_view window_label, PageContext context) {
  const auto it = table.find(key);
  if (it == table.end()) return false;
  for (const Grant& grant : it->second) {
    if (matches(grant, window_label, context)) return true;
  }
  return false;
}

}  // namespace

std::string operation_key(std::string_view plugin, std::string_view operation) {
  std::string key(plugin);
  key += '.';
  key += operation;
  return key;
}

bool is_allowed(const PermissionAuthority& authority, std::string_view plugin, std::string_view operation,
                std::string_view window_label, PageContext context) {
  const std::string key = operation_key(plugin, operation);
  return any_match(authority.allowed, key, window_label, context) &&
         !any_match(authority.denied, key, window_label, context);
}

}  // namespace velmora
