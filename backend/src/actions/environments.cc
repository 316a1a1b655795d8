// Environments and globals: environment_list, environment_data, environment_store,
// environment_delete, environment_duplicate, environment_select,
// environment_current_store, environment_resolved.
//
// Shared values (names, variables, initial values) are written by editors and up
// and announced to the workspace; what is the caller's own (current values, the
// active choice) any member keeps, unannounced.
#include <map>

#include "actions/docs_events.h"
#include "actions/environment_records.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "base/one_line.h"
#include "core/clock.h"
#include "core/limits.h"
#include "store/current_values.h"
#include "store/environments.h"
#include "store/variable_sources.h"

namespace velmora::backend {

namespace {

// Also handed to require_role, so an environment that is missing and one the caller is no member
// for are described in the same words.
constexpr std::string_view kNoSuchEnvironment =
    "This environment does not exist, or you are not a member of its workspace.";

struct Reached {
  store::EnvironmentRow env;
  Membership membership;
};

// The environment behind an id, when the caller's role in its workspace ranks at least `needed`.
Result<Reached, Failure> reach_environment(ActionContext& ctx, std::int64_t id, Role needed) {
  // The workspace to check comes from the stored row, not from the request, so a caller cannot
  // name a workspace of their own to reach another's environment.
  auto env = store::find_environment(ctx.db, id);
  if (!env) return fail(ApiError::NotFound, std::string(kNoSuchEnvironment));
  auto membership = require_role(ctx, env->workspace_id, needed, kNoSuchEnvironment);
  if (!membership) return membership.error();
  return Reached{std::move(*env), std::move(*membership)};
}

// A named environment of the workspace as a choice (nullopt: none); the globals are
// always in use, so they are no choice.
Result<std::optional<std::int64_t>, Failure> named_environment(ActionContext& ctx, std::int64_t workspace_id,
                                                               std::optional<std::int64_t> id) {
  if (!id) return std::optional<std::int64_t>();
  auto env = store::find_environment(ctx.db, *id);
  // An environment of another workspace is answered like a missing one. Without this check,
  // membership of one workspace would be enough to choose from any.
  if (!env || env->workspace_id != workspace_id) return fail(ApiError::NotFound, std::string(kNoSuchEnvironment));
  if (env->is_globals()) {
    return field_failure("environment_id", "The globals are always in use; choose a named environment or none.");
  }
  return std::optional<std::int64_t>(*id);
}

bool read_flag(const nlohmann::json& body, const std::string& name, Fields& f) {
  auto it = body.find(name);
  // Absent and null both read as false. Anything else that is not a boolean is refused, so the
  // text "true" does not pass for the flag.
  if (it == body.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    f.add(name, "The " + name + " field must be true or false.");
    return false;
  }
  return it->get<bool>();
}

std::optional<std::string> read_name(Fields& f, bool required) {
  auto given = f.optional_name("name");
  // On a save a missing name means "keep the present one". On a create it goes on as empty text
  // and is refused below.
  if (!given && !required) return std::nullopt;
  std::string name = given.value_or("");
  // A name that already has a problem gets no second message. An empty name is refused on a save
  // too, as it was sent on purpose.
  if (!f.has_error("name") && (name.empty() || character_count(name) > kMaxEnvironmentNameLength)) {
    f.add("name", "Give the environment a name (at most 100 characters).");
  }
  return name;
}

// The name with " copy" after it, shortened first where that would pass the length limit.
std::string copy_name(const std::string& name) {
  constexpr std::string_view kSuffix = " copy";
  std::size_t keep = kMaxEnvironmentNameLength - kSuffix.size();
  std::size_t end = 0;
  // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and start
  // none. With a limit of 100, keep is 95, so a name of 98 characters stops at the start of the
  // 96th, and 95 plus the 5 of " copy" makes 100. Stopping only where a character starts means
  // none is cut in half. A shorter name runs to its end and stays whole.
  for (std::size_t chars = 0; end < name.size(); ++end) {
    bool starts_char = (static_cast<unsigned char>(name[end]) & 0xC0) != 0x80;
    if (starts_char && chars++ == keep) break;
  }
  // Trimmed because the cut may fall just after a space, which would leave two spaces before
  // "copy".
  return trimmed(name.substr(0, end)) + std::string(kSuffix);
}

// Call it after the commit, since it also makes public pages read again and they must find the new
// values.
void announce(ActionContext& ctx, const store::EnvironmentRow& env, std::string_view action, DocsReach reach) {
  publish_change(ctx, env.workspace_id, "environment", action,
                 {{"id", env.id}, {"name", env.name}, {"version", env.version}});
  publish_docs_environment_change(ctx, env, reach);
}

// Every public page of the workspace masks each secret value of it, so a change of those
// reaches them all.
DocsReach reach_of(const std::vector<store::Variable>& before, const std::vector<store::Variable>& after) {
  // Changing a plain variable leaves the hidden lists equal, so only pages showing this
  // environment are reached. Changing a secret's value or name, or switching a variable between
  // default and secret, makes them differ and reaches the whole workspace.
  return hidden_values(before) == hidden_values(after) ? DocsReach::Showing : DocsReach::Workspace;
}

Outcome create_environment(ActionContext& ctx, Fields& f) {
  auto workspace_id = f.id("workspace_id");
  auto name = read_name(f, true);
  std::vector<store::Variable> variables;
  // There are no stored variables to pass, so a row marked masked finds no secret to take over and
  // keeps the value it was sent with.
  if (f.has("variables")) variables = read_variables(ctx.body["variables"], f, {});
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Editor);
  if (!mine) return mine.error();
  auto id = store::create_environment(ctx.db, ctx.services.secrets, workspace_id, *name, variables, ctx.me().id,
                                      now_seconds());
  auto env = *store::find_environment(ctx.db, id);
  auto detail = environment_detail(ctx, env, mine->role);
  tx.commit();
  // Compared with an empty list: a new environment without secrets hides nothing more, while a
  // single secret in it reaches every page of the workspace.
  announce(ctx, env, "created", reach_of({}, variables));
  return Success{detail, {}};
}

Outcome save_environment(ActionContext& ctx, Fields& f) {
  auto id = f.id("id");
  auto name = read_name(f, false);
  bool force = read_flag(ctx.body, "force", f);
  std::optional<std::int64_t> version;
  if (!force) version = f.id("version");
  // Noted apart from the rows, because a save without variables passes none to the store, while an
  // empty list is passed on as a list with no rows.
  bool has_variables = f.has("variables");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto reached = reach_environment(ctx, id, Role::Editor);
  if (!reached) return reached.error();
  auto& env = reached->env;
  // Sending the globals' present name back is accepted, so a client may return the whole record it
  // was given.
  if (env.is_globals() && name && *name != env.name) return field_failure("name", "The globals cannot be renamed.");
  const auto& box = ctx.services.secrets;
  // Read before the save for two uses: filling in the secrets that were withheld from the sender,
  // and comparing what public pages hide before and after.
  auto stored = store::variables_of(ctx.db, box, id);
  std::optional<std::vector<store::Variable>> variables;
  if (has_variables) {
    variables = read_variables(ctx.body["variables"], f, stored);
    // Checked a second time because the rows can be read only once the stored secrets are at hand,
    // after the first check.
    if (!f.ok()) return f.failure();
  }
  // Has to be worked out before the next statement, which moves the variables away.
  DocsReach reach = variables ? reach_of(stored, *variables) : DocsReach::Showing;

  store::EnvironmentSave save{name, std::move(variables), version, ctx.me().id, now_seconds()};
  if (!store::save_environment(ctx.db, box, id, save)) {
    Failure conflict = fail(ApiError::VersionConflict,
                            env.updated_by_name.value_or("A teammate") + " saved a newer version of this environment.");
    // The conflict reply carries the environment as it is stored now, so the client can show the
    // teammate's version or save again from it.
    conflict.data = environment_detail(ctx, env, reached->membership.role);
    return conflict;
  }
  // Read again so that the reply and the announcement carry the new name and version instead of
  // those loaded before the save.
  auto saved = *store::find_environment(ctx.db, id);
  auto detail = environment_detail(ctx, saved, reached->membership.role);
  tx.commit();
  announce(ctx, saved, "updated", reach);
  return Success{detail, {}};
}

}  // namespace

Outcome environment_list(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  if (!f.ok()) return f.failure();
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();

  nlohmann::json rows = nlohmann::json::array();
  for (const auto& env : store::environments_of_workspace(ctx.db, workspace_id)) {
    rows.push_back(environment_summary(env));
  }
  // The active environment is the caller's own choice, so two members can get different answers
  // for the same workspace.
  auto active = store::active_environment(ctx.db, workspace_id, ctx.me().id);
  return Success{{{"environments", rows},
                  {"globals_id", store::globals_of(ctx.db, workspace_id)},
                  {"active_environment_id", or_null(active)}},
                 {}};
}

Outcome environment_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();
  auto reached = reach_environment(ctx, id, Role::Viewer);
  if (!reached) return reached.error();
  return Success{environment_detail(ctx, reached->env, reached->membership.role), {}};
}

// An `id` saves that environment; without one a named environment is created.
Outcome environment_store(ActionContext& ctx) {
  Fields f(ctx.body);
  return f.has("id") ? save_environment(ctx, f) : create_environment(ctx, f);
}

Outcome environment_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto reached = reach_environment(ctx, id, Role::Editor);
  if (!reached) return reached.error();
  // The globals are refused only after the role check, so this message reaches nobody below
  // editor.
  if (reached->env.is_globals()) return fail(ApiError::Forbidden, "The globals of a workspace cannot be deleted.");
  store::delete_environment(ctx.db, id);
  tx.commit();
  // Gone, it is found by none of the publications that showed it.
  announce(ctx, reached->env, "deleted", DocsReach::Workspace);
  return Success{nullptr, {}};
}

Outcome environment_duplicate(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto reached = reach_environment(ctx, id, Role::Editor);
  if (!reached) return reached.error();
  const auto& source = reached->env;
  if (source.is_globals()) return fail(ApiError::Forbidden, "The globals of a workspace cannot be duplicated.");
  const auto& box = ctx.services.secrets;
  // The new environment gets the shared variables, secrets included. Members' own current values
  // are not passed along, so everyone starts without any in the copy.
  auto copy_id = store::create_environment(ctx.db, box, source.workspace_id, copy_name(source.name),
                                           store::variables_of(ctx.db, box, id), ctx.me().id, now_seconds());
  auto copy = *store::find_environment(ctx.db, copy_id);
  auto detail = environment_detail(ctx, copy, reached->membership.role);
  tx.commit();
  // The copy's values are the original's: every page masks them already.
  announce(ctx, copy, "created", DocsReach::Showing);
  return Success{detail, {}};
}

Outcome environment_select(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto wanted = f.optional_id("environment_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  // Viewer is enough, because the choice is stored for the caller alone and changes nothing for
  // other members.
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  auto choice = named_environment(ctx, workspace_id, wanted);
  if (!choice) return choice.error();
  // An empty choice is stored as well, which is how a member goes back to using no named
  // environment.
  store::set_active_environment(ctx.db, workspace_id, ctx.me().id, *choice);
  tx.commit();
  return Success{{{"active_environment_id", or_null(*choice)}}, {}};
}

// Replaces the caller's whole set: names are read on one line, empty values and names that
// are no variable of the environment are left out.
Outcome environment_current_store(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  const nlohmann::json* given = nullptr;
  // `given` points into the request body instead of copying it, so the body must stay unchanged
  // until the loop below is done.
  if (auto it = ctx.body.find("values"); it != ctx.body.end() && it->is_object()) {
    given = &*it;
  } else {
    f.add("values", "The values field must be an object of names and values.");
  }
  std::map<std::string, std::string> values;
  if (given) {
    for (const auto& [key, value] : given->items()) {
      // Null is refused here too. To drop a value, the client leaves its name out or sends empty
      // text.
      if (!value.is_string()) {
        f.add("values", "The current value of " + trimmed(key) + " must be text.");
        continue;
      }
      // Names are compared after cleaning, so two keys can come down to the same name; the one
      // read later then wins.
      if (auto name = one_line(key); !name.empty() && !value.get_ref<const std::string&>().empty()) {
        values[name] = value.get<std::string>();
      }
    }
  }
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto reached = reach_environment(ctx, id, Role::Viewer);
  if (!reached) return reached.error();
  const auto& box = ctx.services.secrets;
  std::map<std::string, std::string> kept;
  // Going through the environment's variables, not the sent names, is what drops names it does not
  // have.
  for (const auto& v : store::variables_of(ctx.db, box, id)) {
    if (auto it = values.find(v.key); it != values.end()) kept.insert(*it);
  }
  auto hidden = hidden_own_values(ctx, reached->env.workspace_id, id);
  store::replace_current_values(ctx.db, box, id, ctx.me().id, kept);
  // Taken before and after the replacement, inside the transaction, so both come from the database
  // in the same form. Changing the value of a plain variable leaves them equal, and no page is
  // told; changing that of a secret one reaches every public page of the workspace, since each
  // hides it.
  bool hidden_changed = hidden_own_values(ctx, reached->env.workspace_id, id) != hidden;
  auto detail = environment_detail(ctx, reached->env, reached->membership.role);
  tx.commit();
  // Waits for the commit, as pages that read again at once would otherwise still hide the old
  // values.
  if (hidden_changed) publish_docs_secrets_change(ctx, reached->env.workspace_id);
  return Success{detail, "Your current values are saved."};
}

Outcome environment_resolved(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto wanted = f.optional_id("environment_id");
  if (!f.ok()) return f.failure();
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  // Checks that the environment belongs to the workspace whose role was just checked; without
  // that, variables of another workspace could be listed.
  auto choice = named_environment(ctx, workspace_id, wanted);
  if (!choice) return choice.error();
  // The sources are worked out for this caller, so they can differ between members. They hold real
  // secret values, which resolved_variables masks before the reply.
  auto sources = store::variable_sources(ctx.db, ctx.services.secrets, workspace_id, *choice, ctx.me().id);
  return Success{{{"variables", resolved_variables(sources)}}, {}};
}

}  // namespace velmora::backend
