/*
 * Turns stored environments into the JSON that clients see, and the variable rows of a save back
 * into stored form. Going out, a secret's value is blanked and flagged for roles below editor in
 * the detail record, and replaced by a mask in the resolved list. Coming in, that flag makes a row
 * take its secret from the stored variables, so a blank that was sent out is not saved over the
 * real value. Problems in the rows are gathered in the Fields object, which the caller must check
 * before using the result.
 */
#include "actions/environment_records.h"

#include <map>
#include <string>

#include "base/one_line.h"
#include "core/limits.h"
#include "store/current_values.h"

namespace velmora::backend {

namespace {

constexpr const char* kVariables = "variables";

// A text member of a row: absent or null gives the default; anything else but text is refused.
std::string row_text(const nlohmann::json& row, const char* member, const std::string& what, Fields& f,
                     std::string fallback = {}) {
  auto it = row.find(member);
  if (it == row.end() || it->is_null()) return fallback;
  // After a refusal the fallback is returned, so the rest of the row is still read and its other
  // problems are reported too.
  if (!it->is_string()) {
    f.add(kVariables, what + " must be text.");
    return fallback;
  }
  return it->get<std::string>();
}

}  // namespace

nlohmann::json environment_summary(const store::EnvironmentRow& env) {
  return {{"id", env.id}, {"name", env.name}, {"scope", env.scope}, {"variable_count", env.variable_count}};
}

nlohmann::json environment_detail(ActionContext& ctx, const store::EnvironmentRow& env, Role role) {
  const auto& box = ctx.services.secrets;
  auto mine = store::current_values(ctx.db, box, env.id, ctx.me().id);
  // Relies on the roles being ordered by rank, with those below Editor comparing as less.
  bool withhold = role < Role::Editor;
  nlohmann::json variables = nlohmann::json::array();
  for (const auto& v : store::variables_of(ctx.db, box, env.id)) {
    bool masked = withhold && v.is_secret();
    auto own = mine.find(v.key);
    // A withheld value goes out as empty text with masked set. The caller's own current value is
    // shown even then, since it is theirs; null means they have set none, which differs from an
    // empty text.
    variables.push_back({{"key", v.key},
                         {"value", masked ? std::string() : v.value},
                         {"type", v.type},
                         {"enabled", v.enabled},
                         {"description", v.description},
                         {"masked", masked},
                         {"current_value", own == mine.end() ? nlohmann::json(nullptr) : nlohmann::json(own->second)}});
  }
  return {{"id", env.id},
          {"name", env.name},
          {"scope", env.scope},
          {"version", env.version},
          {"updated_by_name", or_null(env.updated_by_name)},
          {"variables", variables}};
}

nlohmann::json resolved_variables(const std::vector<store::VariableSource>& sources) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& s : sources) {
    // An empty secret stays empty instead of showing the mask, so a reader can tell that it has no
    // value.
    bool hide = s.secret && !s.value.empty();
    rows.push_back({{"key", s.key},
                    {"value", hide ? std::string(store::kSecretMask) : s.value},
                    {"secret", s.secret},
                    {"source", s.source}});
  }
  return rows;
}

std::vector<store::Variable> read_variables(const nlohmann::json& rows, Fields& f,
                                            const std::vector<store::Variable>& stored) {
  std::vector<store::Variable> out;
  if (!rows.is_array()) {
    f.add(kVariables, "The variables field must be a list.");
    return out;
  }
  // Holds pointers into `stored`, which outlives the map. Only secrets are entered, as no other
  // value is ever withheld.
  std::map<std::string, const store::Variable*> stored_secrets;
  for (const auto& v : stored) {
    if (v.is_secret()) stored_secrets[v.key] = &v;
  }
  int n = 0;
  for (const auto& row : rows) {
    // Counted before any check, so messages number rows from one as they were sent: if the second
    // row is skipped, the next is still "Variable 3".
    ++n;
    if (!row.is_object()) {
      f.add(kVariables, "Variable " + std::to_string(n) + " must be an object.");
      continue;
    }
    store::Variable v;
    v.key = one_line(row_text(row, "key", "The name of variable " + std::to_string(n), f));
    // Later messages name the variable by its key, so a row without one is dropped here. The save
    // still fails, because a problem was added.
    if (v.key.empty()) {
      f.add(kVariables, "Variable " + std::to_string(n) + " needs a name.");
      continue;
    }
    if (character_count(v.key) > kMaxVariableNameLength) {
      f.add(kVariables, "Variable names may be at most 200 characters.");
      continue;
    }
    v.value = row_text(row, "value", "The value of " + v.key, f);
    v.type = row_text(row, "type", "The type of " + v.key, f, std::string(store::kDefaultVariable));
    if (v.type != store::kDefaultVariable && v.type != store::kSecretVariable) {
      f.add(kVariables, "The type of " + v.key + " must be \"default\" or \"secret\".");
    }
    v.description = row_text(row, "description", "The description of " + v.key, f);
    if (auto it = row.find("enabled"); it != row.end() && !it->is_null()) {
      if (it->is_boolean()) {
        v.enabled = it->get<bool>();
      } else {
        f.add(kVariables, "The enabled flag of " + v.key + " must be true or false.");
      }
    }
    // The row must still be a secret and have a stored secret of the same name. If its type was
    // changed to default, the stored value is not filled in, so a withheld secret does not turn
    // into a readable variable.
    if (auto it = row.find("masked"); it != row.end() && it->is_boolean() && it->get<bool>() && v.is_secret()) {
      if (auto kept = stored_secrets.find(v.key); kept != stored_secrets.end()) v.value = kept->second->value;
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace velmora::backend
