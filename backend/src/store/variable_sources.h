// The values a send may substitute for one user in one workspace: the globals'
// variables, then those of the chosen environment, each with the user's own current
// value when one is set, else the shared initial value. Disabled variables take no
// part. Read here, written back by store/current_values.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "security/secret_box.h"

namespace velmora::backend::store {

// What a secret's value reads as wherever it leaves the server for a browser.
inline constexpr std::string_view kSecretMask = "\u2022\u2022\u2022\u2022\u2022\u2022";

inline constexpr std::string_view kGlobalSource = "global";
inline constexpr std::string_view kEnvironmentSource = "environment";

struct VariableSource {
  std::string key;
  std::string value;  // in clear
  bool secret = false;
  std::string_view source;  // kGlobalSource or kEnvironmentSource
  bool personal = false;    // the value is the user's current value, not the shared one
};

// The globals' entries first, then the environment's (nullopt: the globals only),
// so that a consumer letting the later entry win lets an environment beat a global
// of the same name. Within one set a name appears once, where it first stands, with
// the value of its last enabled row. The caller has checked that the environment
// belongs to the workspace.
std::vector<VariableSource> variable_sources(Connection& db, const SecretBox& box, std::int64_t workspace_id,
                                             std::optional<std::int64_t> environment_id, std::int64_t user_id);

}  // namespace velmora::backend::store
