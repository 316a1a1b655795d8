/*
 * Stores the environments of a workspace and their variables in two tables: one row for the name,
 * scope and version, and one row per variable with its position. Variable writes all go through
 * insert_variables, which seals the secret ones, and variables_of opens them again. create_globals
 * has to run for a workspace before globals_of is asked about it. Saving replaces the variable
 * list and appending extends it, and both raise the version of the environment.
 */
#include "store/environments.h"

namespace velmora::backend::store {

namespace {

// The LEFT JOIN matters for globals, which are created without an `updated_by`; an inner join
// would drop them. Counting in a subquery keeps one row per environment, with 0 for one without
// variables. There is no trailing space, so each added clause begins with one.
constexpr std::string_view kSelectEnvironment =
    "SELECT e.id, e.workspace_id, e.name, e.scope, e.version, u.name,"
    " (SELECT count(*) FROM environment_variables v WHERE v.environment_id = e.id)"
    " FROM environments e LEFT JOIN users u ON u.id = e.updated_by";

EnvironmentRow read_environment(const Statement& row) {
  return {row.int64(0), row.int64(1), row.text(2), row.text(3), row.int64(4), row.optional_text(5), row.int64(6)};
}

// The order of the vector becomes the stored position, counted up from `position`: two variables
// starting at 3 get 3 and 4.
void insert_variables(Connection& db, const SecretBox& box, std::int64_t environment_id,
                      const std::vector<Variable>& variables, std::int64_t position = 0) {
  for (const auto& v : variables) {
    // The type is stored in clear next to the value, because variables_of needs it to know whether
    // the value has to be opened.
    std::string stored = v.is_secret() ? box.seal(v.value) : v.value;
    db.prepare(
          "INSERT INTO environment_variables (environment_id, position, key, value, type, enabled, description)"
          " VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(environment_id, position++, v.key, stored, v.type, v.enabled ? 1 : 0, v.description)
        .run();
  }
}

}  // namespace

std::vector<EnvironmentRow> environments_of_workspace(Connection& db, std::int64_t workspace_id) {
  // Globals sort first, then the rest by name regardless of case; the id settles ties such as
  // "Dev" and "dev", so the order is stable.
  auto stmt = db.prepare(std::string(kSelectEnvironment) +
                         " WHERE e.workspace_id = ?"
                         " ORDER BY CASE WHEN e.scope = 'global' THEN 0 ELSE 1 END, lower(e.name), e.id");
  return stmt.bind_all(workspace_id).collect(read_environment);
}

std::optional<EnvironmentRow> find_environment(Connection& db, std::int64_t id) {
  auto stmt = db.prepare(std::string(kSelectEnvironment) + " WHERE e.id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return read_environment(stmt);
}

std::int64_t globals_of(Connection& db, std::int64_t workspace_id) {
  // Looks for the scope, not the name, so the result does not depend on what the globals are
  // called.
  auto stmt = db.prepare("SELECT id FROM environments WHERE workspace_id = ? AND scope = 'global'");
  stmt.bind_all(workspace_id);
  if (!stmt.step()) throw DatabaseError("workspace " + std::to_string(workspace_id) + " has no globals");
  return stmt.int64(0);
}

std::vector<Variable> variables_of(Connection& db, const SecretBox& box, std::int64_t environment_id) {
  auto stmt = db.prepare(
      "SELECT key, value, type, enabled, description FROM environment_variables"
      " WHERE environment_id = ? ORDER BY position");
  return stmt.bind_all(environment_id).collect([&](const Statement& row) {
    // The row is read as stored first, since is_secret can be asked only once the type is in
    // place.
    Variable v{row.text(0), row.text(1), row.text(2), row.int64(3) != 0, row.text(4)};
    // A value that no longer opens (the key was replaced) reads as empty rather than as ciphertext.
    if (v.is_secret()) v.value = box.open(v.value).value_or("");
    return v;
  });
}

std::int64_t create_environment(Connection& db, const SecretBox& box, std::int64_t workspace_id, std::string_view name,
                                const std::vector<Variable>& variables, std::int64_t user_id, std::int64_t now) {
  // The environment goes in first because its variables are stored under the id it returns.
  auto id = db.prepare(
                  "INSERT INTO environments (workspace_id, name, scope, version, created_at, updated_at, updated_by)"
                  " VALUES (?, ?, 'environment', 1, ?, ?, ?) RETURNING id")
                .bind_all(workspace_id, name, now, now, user_id)
                .run_for_id();
  insert_variables(db, box, id, variables);
  return id;
}

// Takes no user, so `updated_by` stays unset, and adds no variables.
void create_globals(Connection& db, std::int64_t workspace_id, std::int64_t now) {
  db.prepare(
        "INSERT INTO environments (workspace_id, name, scope, version, created_at, updated_at)"
        " VALUES (?, ?, 'global', 1, ?, ?)")
      .bind_all(workspace_id, kGlobalsName, now, now)
      .run();
}

// The UPDATE both checks and raises the version, and it must come before the variables are
// touched: when it matches no row, because of a conflict or an unknown id, the function returns
// with the stored list intact.
bool save_environment(Connection& db, const SecretBox& box, std::int64_t id, const EnvironmentSave& save) {
  auto stmt = db.prepare(
      "UPDATE environments SET name = coalesce(?, name), version = version + 1, updated_at = ?, updated_by = ?"
      " WHERE id = ? AND (? = 1 OR version = ?)");
  // With no expected version, 1 and 0 are bound and any version passes. With 3 expected, 0 and 3
  // are bound, so only a row at version 3 is changed. The flag has the opposite sense to the one
  // in update_collection.
  bool forced = !save.expected_version;
  int changed =
      stmt.bind_all(save.name, save.now, save.user_id, id, forced ? 1 : 0, save.expected_version.value_or(0)).run();
  if (changed == 0) return false;
  // An unset list keeps the stored variables, while a list that is set but empty removes them all.
  // New positions start again at 0.
  if (save.variables) {
    db.prepare("DELETE FROM environment_variables WHERE environment_id = ?").bind_all(id).run();
    insert_variables(db, box, id, *save.variables);
  }
  return true;
}

void append_variables(Connection& db, const SecretBox& box, std::int64_t id, const std::vector<Variable>& variables,
                      std::int64_t user_id, std::int64_t now) {
  // With positions 0, 1 and 2 taken, this gives 3; with no variables, max is null and coalesce
  // gives 0. Going by the highest position rather than the count stays correct when there are
  // gaps.
  auto next = db.prepare("SELECT coalesce(max(position) + 1, 0) FROM environment_variables WHERE environment_id = ?");
  next.bind_all(id);
  std::int64_t position = next.step() ? next.int64(0) : 0;
  insert_variables(db, box, id, variables, position);
  // Checks no version but still raises it, so a save made from an older copy conflicts: after an
  // append takes 4 to 5, a save expecting 4 changes nothing.
  db.prepare("UPDATE environments SET version = version + 1, updated_at = ?, updated_by = ? WHERE id = ?")
      .bind_all(now, user_id, id)
      .run();
}

void delete_environment(Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM environments WHERE id = ?").bind_all(id).run();
}

}  // namespace velmora::backend::store
