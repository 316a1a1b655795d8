// The variable sources of one send, from the stored rows of the active environment and
// the globals and the send's own values.
//
// A stored variable has a shared initial value and, per user, a current value of their
// own; the caller's current value wins over the initial one, and disabled rows give
// nothing. A secret is withheld from a caller who may not read secrets (a viewer) unless
// the value is the caller's own current value: it still goes out from the cloud, but every
// copy the caller receives carries the mask in its place (substitution.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sending/substitution.h"

namespace velmora::backend::sending {

struct VariableRow {
  std::string key;
  std::string initial;                 // shared with the team
  std::optional<std::string> current;  // this caller's own value, if they set one
  bool secret = false;
  bool enabled = true;
};

enum class SecretAccess { Clear, Withheld };

// `local` is the request's `variables` object: texts as they are, numbers and booleans as
// their JSON text, null and other values left out.
Sources make_sources(const nlohmann::json& local, const std::vector<VariableRow>& environment,
                     const std::vector<VariableRow>& globals, SecretAccess access);

}  // namespace velmora::backend::sending
