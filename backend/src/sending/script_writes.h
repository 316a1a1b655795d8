// What one environment_script_values call does to one scope (an environment or the
// globals): the names a script unset, then the names it set, so a name in both ends set.
//
// A script writes the caller's own current value of a variable, never the shared initial
// value: a viewer changes nothing the team sees, and a value taken from a response (a
// token) does not reach teammates or exports. A name the scope does not hold yet is added
// only for a caller who may edit (with an empty initial value and the caller's current
// value); for anyone else it is skipped. Unsetting a name clears the caller's current
// value, so the shared initial value shows again; an unknown name is ignored.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velmora::backend::sending {

struct ScriptWrites {
  std::map<std::string, std::string> set;
  std::set<std::string> unset;
};

// `set`: an object from name to text; `unset`: a list of names, each read on one line
// (base/one_line.h). Fails with the sentence to show on another shape, a blank or overlong
// name, or too many names.
Result<ScriptWrites> read_script_writes(const nlohmann::json& set, const nlohmann::json& unset);

struct WritePlan {
  // Existing names: the caller's current value to set, or nothing to clear it.
  std::vector<std::pair<std::string, std::optional<std::string>>> current;
  std::vector<std::pair<std::string, std::string>> added;  // new names with the caller's value
  std::vector<std::string> skipped;                        // new names the caller may not add
};

enum class MayAdd { No, Yes };

WritePlan plan_script_writes(const ScriptWrites& writes, const std::set<std::string, std::less<>>& existing,
                             MayAdd may_add);

}  // namespace velmora::backend::sending
