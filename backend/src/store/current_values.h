// The environment_current_values and active_environments tables: what is each
// user's own in a workspace's environments. A current value wins over the shared
// initial value when that user sends; nobody else ever reads it. Every current
// value is sealed at rest. The active environment is chosen per user, so one
// member's choice never switches a teammate's sends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "security/secret_box.h"

namespace velmora::backend::store {

// The user's current values of the environment, by variable name, in clear.
std::map<std::string, std::string> current_values(Connection& db, const SecretBox& box, std::int64_t environment_id,
                                                  std::int64_t user_id);

// Every user's current values of the environment, as (name, value) pairs in clear: only
// for hiding the secret ones from what is published (publishing/published_copy.h).
std::vector<std::pair<std::string, std::string>> everyones_current_values(Connection& db, const SecretBox& box,
                                                                          std::int64_t environment_id);

// Replaces the user's whole set of current values of the environment.
void replace_current_values(Connection& db, const SecretBox& box, std::int64_t environment_id, std::int64_t user_id,
                            const std::map<std::string, std::string>& values);

// Sets some current values and removes others, leaving the rest of the user's set
// as it is (what scripts write back after a send).
void write_current_values(Connection& db, const SecretBox& box, std::int64_t environment_id, std::int64_t user_id,
                          const std::map<std::string, std::string>& set, const std::vector<std::string>& unset);

// The user's active environment in the workspace; nullopt for none.
std::optional<std::int64_t> active_environment(Connection& db, std::int64_t workspace_id, std::int64_t user_id);

// Makes the environment active for the user, or none (nullopt).
void set_active_environment(Connection& db, std::int64_t workspace_id, std::int64_t user_id,
                            std::optional<std::int64_t> environment_id);

}  // namespace velmora::backend::store
