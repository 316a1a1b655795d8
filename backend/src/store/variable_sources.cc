/*
 * Builds the list of values for a send by adding the globals first and the chosen environment
 * second. Both passes append to one list, so a name in both sets gives two entries, the
 * environment's later.
 */
#include "store/variable_sources.h"

#include <map>

#include "store/current_values.h"
#include "store/environments.h"

namespace velmora::backend::store {

namespace {

void add_set(Connection& db, const SecretBox& box, std::int64_t environment_id, std::string_view source,
             std::int64_t user_id, std::vector<VariableSource>& out) {
  auto mine = current_values(db, box, environment_id, user_id);
  // Starts empty for each set, so duplicates merge only within it. Rows host=a, port=1, host=b
  // give host=b, port=1.
  std::map<std::string, std::size_t> at;  // name -> index in out
  for (auto& v : variables_of(db, box, environment_id)) {
    // Skipped before the merge, so a disabled duplicate cannot replace an enabled row.
    if (!v.enabled) continue;
    VariableSource entry{v.key, std::move(v.value), v.is_secret(), source, false};
    if (auto own = mine.find(entry.key); own != mine.end()) {
      entry.value = own->second;
      entry.personal = true;
    }
    if (auto seen = at.find(entry.key); seen != at.end()) {
      out[seen->second] = std::move(entry);
    } else {
      // The size before the push is the new entry's index, and the key is copied before entry is
      // moved.
      at.emplace(entry.key, out.size());
      out.push_back(std::move(entry));
    }
  }
}

}  // namespace

std::vector<VariableSource> variable_sources(Connection& db, const SecretBox& box, std::int64_t workspace_id,
                                             std::optional<std::int64_t> environment_id, std::int64_t user_id) {
  std::vector<VariableSource> out;
  add_set(db, box, globals_of(db, workspace_id), kGlobalSource, user_id, out);
  if (environment_id) add_set(db, box, *environment_id, kEnvironmentSource, user_id, out);
  return out;
}

}  // namespace velmora::backend::store
