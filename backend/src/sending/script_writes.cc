/*
 * Checks what a script asks to write, then sorts it against the names a scope already holds.
 * read_script_writes turns the two JSON values into cleaned, unique names or stops at the first
 * problem, and plan_script_writes takes that result and decides what happens to each name. Neither
 * stores anything; the plan is left for the caller to carry out.
 */
#include "sending/script_writes.h"

#include "base/one_line.h"
#include "sending/limits.h"

namespace velmora::backend::sending {
namespace {

std::optional<std::string> name_problem(const std::string& name) {
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) return "A variable name cannot be blank.";
  if (name.size() > kMaxVariableName) {
    return "A variable name can be at most " + std::to_string(kMaxVariableName) + " characters long.";
  }
  return std::nullopt;
}

}  // namespace

Result<ScriptWrites> read_script_writes(const nlohmann::json& set, const nlohmann::json& unset) {
  ScriptWrites out;
  if (!set.is_null() && !set.is_object()) return Error{"The values to set must be an object of texts."};
  if (!unset.is_null() && !unset.is_array()) return Error{"The names to unset must be a list of texts."};
  // size() is 0 for null, so an absent side adds nothing. The count is taken before cleaned names
  // are merged.
  if (set.size() + unset.size() > kMaxScriptWrites) {
    return Error{"A script can write at most " + std::to_string(kMaxScriptWrites) + " variables at once."};
  }
  if (set.is_object()) {
    for (const auto& [name, value] : set.items()) {
      if (!value.is_string()) return Error{"The value of \"" + name + "\" must be a text."};
      const std::string clean = one_line(name);
      if (auto problem = name_problem(clean)) return Error{*problem};
      // When two names clean to the same text, emplace keeps the value met first.
      out.set.emplace(clean, value.get<std::string>());
    }
  }
  if (unset.is_array()) {
    for (const nlohmann::json& name : unset) {
      if (!name.is_string()) return Error{"The names to unset must be a list of texts."};
      const std::string clean = one_line(name.get<std::string>());
      if (auto problem = name_problem(clean)) return Error{*problem};
      out.unset.insert(clean);
    }
  }
  return out;
}

WritePlan plan_script_writes(const ScriptWrites& writes, const std::set<std::string, std::less<>>& existing,
                             MayAdd may_add) {
  // With a and b existing, unset {a, b}, set {b: "1", c: "2"} and MayAdd::No, current gets a with
  // nothing and b with "1", and skipped gets c.
  WritePlan plan;
  for (const std::string& name : writes.unset) {
    if (existing.contains(name) && !writes.set.contains(name)) plan.current.emplace_back(name, std::nullopt);
  }
  for (const auto& [name, value] : writes.set) {
    if (existing.contains(name)) {
      plan.current.emplace_back(name, value);
    } else if (may_add == MayAdd::Yes) {
      plan.added.emplace_back(name, value);
    } else {
      plan.skipped.push_back(name);
    }
  }
  return plan;
}

}  // namespace velmora::backend::sending
