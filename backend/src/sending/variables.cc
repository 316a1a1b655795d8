/*
 * Turns stored variable rows and the request's own values into the maps that substitution looks
 * names up in, deciding per row which value counts and whether it is withheld.
 */
#include "sending/variables.h"

namespace velmora::backend::sending {
namespace {

std::map<std::string, Value, std::less<>> stored(const std::vector<VariableRow>& rows, SecretAccess access) {
  std::map<std::string, Value, std::less<>> out;
  for (const VariableRow& row : rows) {
    // Skipped rows never enter the map, so a disabled row does not block a later enabled one of
    // the same name.
    if (!row.enabled || row.key.empty()) continue;
    // A current value that is set but empty still counts as the caller's own, so it replaces the
    // initial one and is not withheld.
    const bool withheld = row.secret && access == SecretAccess::Withheld && !row.current;
    // The first enabled row of a name wins, as in the client's lookup map.
    out.try_emplace(row.key, Value{row.current.value_or(row.initial), withheld, row.secret});
  }
  return out;
}

}  // namespace

Sources make_sources(const nlohmann::json& local, const std::vector<VariableRow>& environment,
                     const std::vector<VariableRow>& globals, SecretAccess access) {
  Sources s;
  if (local.is_object()) {
    for (const auto& [name, value] : local.items()) {
      if (value.is_string()) {
        s.local.emplace(name, value.get<std::string>());
      } else if (value.is_number() || value.is_boolean()) {
        s.local.emplace(name, value.dump());
      }
    }
  }
  s.environment = stored(environment, access);
  s.globals = stored(globals, access);
  return s;
}

}  // namespace velmora::backend::sending
