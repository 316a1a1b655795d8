/*
 * Keeps each user's own values for environment variables, and which environment each user has
 * active in a workspace. Values are sealed by upsert on the way in and opened by the two readers
 * on the way out, while variable names are stored in clear. Both value writers delete first and
 * then upsert, in separate statements, so only a transaction around the call makes the change all
 * or nothing.
 */
#include "store/current_values.h"

namespace velmora::backend::store {

namespace {

// Runs one statement per key. The conflict clause needs a unique key over environment, user and
// name; `excluded.value` is the newly sealed value, which then replaces the stored one. An empty
// map writes nothing.
void upsert(Connection& db, const SecretBox& box, std::int64_t environment_id, std::int64_t user_id,
            const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    db.prepare(
          "INSERT INTO environment_current_values (environment_id, user_id, key, value) VALUES (?, ?, ?, ?)"
          " ON CONFLICT (environment_id, user_id, key) DO UPDATE SET value = excluded.value")
        .bind_all(environment_id, user_id, key, box.seal(value))
        .run();
  }
}

}  // namespace

std::map<std::string, std::string> current_values(Connection& db, const SecretBox& box, std::int64_t environment_id,
                                                  std::int64_t user_id) {
  auto stmt = db.prepare("SELECT key, value FROM environment_current_values WHERE environment_id = ? AND user_id = ?");
  stmt.bind_all(environment_id, user_id);
  std::map<std::string, std::string> values;
  while (stmt.step()) {
    // A value that no longer opens (the key was replaced) is as good as none.
    if (auto clear = box.open(stmt.text(1))) values.emplace(stmt.text(0), std::move(*clear));
  }
  return values;
}

// The filter has no user, so a name set by two users comes back as two pairs; a map would keep
// just one of them.
std::vector<std::pair<std::string, std::string>> everyones_current_values(Connection& db, const SecretBox& box,
                                                                          std::int64_t environment_id) {
  auto stmt = db.prepare("SELECT key, value FROM environment_current_values WHERE environment_id = ?");
  stmt.bind_all(environment_id);
  std::vector<std::pair<std::string, std::string>> values;
  while (stmt.step()) {
    // A value that does not open is left out, so the result can be shorter than the number of
    // stored rows.
    if (auto clear = box.open(stmt.text(1))) values.emplace_back(stmt.text(0), std::move(*clear));
  }
  return values;
}

void replace_current_values(Connection& db, const SecretBox& box, std::int64_t environment_id, std::int64_t user_id,
                            const std::map<std::string, std::string>& values) {
  // Clearing the user's rows first is what removes names missing from `values`; an empty map
  // therefore leaves the user with no current values here.
  db.prepare("DELETE FROM environment_current_values WHERE environment_id = ? AND user_id = ?")
      .bind_all(environment_id, user_id)
      .run();
  upsert(db, box, environment_id, user_id, values);
}

void write_current_values(Connection& db, const SecretBox& box, std::int64_t environment_id, std::int64_t user_id,
                          const std::map<std::string, std::string>& set, const std::vector<std::string>& unset) {
  // Removals run before the writes, so a key in both lists ends up set: with `token` in `unset`
  // and in `set`, its row is deleted and then inserted again. Removing a key that has no row
  // changes nothing.
  for (const auto& key : unset) {
    db.prepare("DELETE FROM environment_current_values WHERE environment_id = ? AND user_id = ? AND key = ?")
        .bind_all(environment_id, user_id, key)
        .run();
  }
  upsert(db, box, environment_id, user_id, set);
}

std::optional<std::int64_t> active_environment(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  auto stmt = db.prepare("SELECT environment_id FROM active_environments WHERE workspace_id = ? AND user_id = ?");
  stmt.bind_all(workspace_id, user_id);
  // No row means no active environment, which is how set_active_environment stores that choice.
  if (!stmt.step()) return std::nullopt;
  return stmt.int64(0);
}

void set_active_environment(Connection& db, std::int64_t workspace_id, std::int64_t user_id,
                            std::optional<std::int64_t> environment_id) {
  if (!environment_id) {
    db.prepare("DELETE FROM active_environments WHERE workspace_id = ? AND user_id = ?")
        .bind_all(workspace_id, user_id)
        .run();
    return;
  }
  // The conflict key is workspace and user, so choosing another environment overwrites the earlier
  // choice instead of adding a second row.
  db.prepare(
        "INSERT INTO active_environments (workspace_id, user_id, environment_id) VALUES (?, ?, ?)"
        " ON CONFLICT (workspace_id, user_id) DO UPDATE SET environment_id = excluded.environment_id")
      .bind_all(workspace_id, user_id, *environment_id)
      .run();
}

}  // namespace velmora::backend::store
