// The environments table and its variables: each workspace's one globals set and
// its named environments, every one with its variables in their stored order and a
// version for optimistic saves.
//
// Values of secret variables are sealed at rest (security/secret_box.h); these
// functions take and give them in clear, so the box is passed to each that touches
// a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "security/secret_box.h"

namespace velmora::backend::store {

inline constexpr std::string_view kGlobalScope = "global";
inline constexpr std::string_view kEnvironmentScope = "environment";
inline constexpr std::string_view kGlobalsName = "Globals";
inline constexpr std::string_view kDefaultVariable = "default";
inline constexpr std::string_view kSecretVariable = "secret";

struct EnvironmentRow {
  std::int64_t id = 0;
  std::int64_t workspace_id = 0;
  std::string name;
  std::string scope;  // kGlobalScope or kEnvironmentScope
  std::int64_t version = 1;
  std::optional<std::string> updated_by_name;
  std::int64_t variable_count = 0;

  bool is_globals() const { return scope == kGlobalScope; }
};

struct Variable {
  std::string key;
  std::string value;  // the initial value, shared with the team
  std::string type = std::string(kDefaultVariable);
  bool enabled = true;
  std::string description;

  bool is_secret() const { return type == kSecretVariable; }
};

// The globals first, then the named environments by name (letter case aside), then by id.
std::vector<EnvironmentRow> environments_of_workspace(Connection& db, std::int64_t workspace_id);

std::optional<EnvironmentRow> find_environment(Connection& db, std::int64_t id);

// The id of the workspace's globals (every workspace has them from its creation).
std::int64_t globals_of(Connection& db, std::int64_t workspace_id);

// The variables in their stored order, values in clear.
std::vector<Variable> variables_of(Connection& db, const SecretBox& box, std::int64_t environment_id);

// A named environment at version 1 with these variables; returns its id.
std::int64_t create_environment(Connection& db, const SecretBox& box, std::int64_t workspace_id, std::string_view name,
                                const std::vector<Variable>& variables, std::int64_t user_id, std::int64_t now);

// The workspace's globals, empty; called when the workspace is made.
void create_globals(Connection& db, std::int64_t workspace_id, std::int64_t now);

// A save of an environment: the fields left out stay as they are.
struct EnvironmentSave {
  std::optional<std::string> name;
  std::optional<std::vector<Variable>> variables;
  std::optional<std::int64_t> expected_version;  // nullopt: saved whatever the stored version (force)
  std::int64_t user_id = 0;
  std::int64_t now = 0;
};

// Raises the version by one and stores the save, when the stored version is the
// expected one; checked and raised in one statement, so of two saves of the same
// version exactly one wins. False (nothing written) when the version is stale.
bool save_environment(Connection& db, const SecretBox& box, std::int64_t id, const EnvironmentSave& save);

// Appends variables after the stored ones (what scripts add for new names), raising
// the version by one like any other change of the shared set, so a teammate's open
// copy cannot overwrite them unawares.
void append_variables(Connection& db, const SecretBox& box, std::int64_t id, const std::vector<Variable>& variables,
                      std::int64_t user_id, std::int64_t now);

// Deletes the environment; its variables, everyone's current values and every
// choice of it as the active environment go with it.
void delete_environment(Connection& db, std::int64_t id);

}  // namespace velmora::backend::store
