// import_store, export_collection and export_workspace: collections and environments in
// and out as files.
//
//   import_store {workspace_id, data | text} (editor)
//     -> {collections: [ids], environments: [ids]}, message "Imported 1 collection with ..."
//   export_collection {collection_id} (any member) -> the collection file, version 2.1
//   export_workspace {workspace_id} (editor) -> the backup document (formats/backup.h)
//
// Nothing that leaves the workspace as a file carries a secret: literal credentials in
// authorisations are blanked, secret variables are written empty, and personal current
// values are never read.
#include <set>
#include <string>
#include <utility>

#include "actions/collection_records.h"
#include "actions/docs_events.h"
#include "actions/handlers.h"
#include "actions/transfer_trees.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"
#include "db/database.h"
#include "formats/backup.h"
#include "formats/collection_file.h"
#include "formats/imports.h"
#include "formats/records.h"
#include "sending/send_values.h"
#include "store/collection_trees.h"
#include "store/collections.h"
#include "store/environments.h"

namespace velmora::backend {
namespace {

// Literal credentials stay in the workspace; a file that leaves it holds references only.
void blank_secrets(formats::Collection& collection) {
  if (collection.auth) formats::blank_auth_secrets(*collection.auth);
  std::vector<formats::Item*> pending;
  for (auto& item : collection.items) pending.push_back(&item);
  while (!pending.empty()) {
    formats::Item* item = pending.back();
    pending.pop_back();
    formats::blank_auth_secrets(item->request.auth);
    for (auto& child : item->children) pending.push_back(&child);
  }
}

// The variables an environment editor could have saved: a name that is blank or longer
// than the editor takes is left out and counted in `dropped`.
std::vector<store::Variable> stored_variables(const std::vector<formats::Variable>& variables, std::size_t& dropped) {
  std::vector<store::Variable> out;
  out.reserve(variables.size());
  for (const auto& v : variables) {
    if (trimmed(v.key).empty() || character_count(v.key) > kMaxVariableNameLength) {
      ++dropped;
      continue;
    }
    out.push_back({v.key, v.value, std::string(v.secret ? store::kSecretVariable : store::kDefaultVariable), v.enabled,
                   v.description});
  }
  return out;
}

// The file's environments as the workspace's own: a named one becomes a new environment;
// the globals of a backup join the workspace's one globals, adding the names it lacks and
// leaving the values already there alone. Returns what changed, with its change event.
std::vector<std::pair<store::EnvironmentRow, std::string_view>> store_environments(
    ActionContext& ctx, std::int64_t workspace_id, const std::vector<formats::Environment>& environments,
    std::int64_t now, std::size_t& dropped) {
  const auto& box = ctx.services.secrets;
  std::vector<std::pair<store::EnvironmentRow, std::string_view>> changed;
  for (const auto& environment : environments) {
    if (environment.scope == formats::Environment::Scope::Globals) {
      auto globals = store::globals_of(ctx.db, workspace_id);
      std::set<std::string> present;
      for (const auto& v : store::variables_of(ctx.db, box, globals)) present.insert(v.key);
      std::vector<formats::Variable> missing;
      for (const auto& v : environment.variables) {
        if (present.insert(v.key).second) missing.push_back(v);
      }
      if (missing.empty()) continue;
      store::append_variables(ctx.db, box, globals, stored_variables(missing, dropped), ctx.me().id, now);
      changed.emplace_back(*store::find_environment(ctx.db, globals), "updated");
      continue;
    }
    auto id = store::create_environment(ctx.db, box, workspace_id, environment.name,
                                        stored_variables(environment.variables, dropped), ctx.me().id, now);
    changed.emplace_back(*store::find_environment(ctx.db, id), "created");
  }
  return changed;
}

// Every collection (secrets blanked as in a collection export) and every environment of
// the workspace. Environments carry shared initial values only; no one's current values.
formats::Bundle workspace_bundle(ActionContext& ctx, std::int64_t workspace_id) {
  formats::Bundle bundle;
  for (const auto& row : store::collections_of_workspace(ctx.db, workspace_id)) {
    auto tree = store::read_collection_tree(ctx.db, row.id);
    if (!tree) continue;
    formats::Collection collection = collection_model(*tree);
    blank_secrets(collection);
    bundle.collections.push_back(std::move(collection));
  }
  for (const auto& env : store::environments_of_workspace(ctx.db, workspace_id)) {
    formats::Environment environment;
    environment.name = env.name;
    environment.scope =
        env.is_globals() ? formats::Environment::Scope::Globals : formats::Environment::Scope::Environment;
    for (const auto& v : store::variables_of(ctx.db, ctx.services.secrets, env.id)) {
      // The backup writer leaves secret values out; they are blanked here as well, so
      // no later writer can let one through.
      environment.variables.push_back(
          {v.key, v.is_secret() ? std::string() : v.value, v.is_secret(), v.enabled, v.description});
    }
    bundle.environments.push_back(std::move(environment));
  }
  return bundle;
}

}  // namespace

Outcome import_store(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto text = ctx.body.find("text");
  auto data = ctx.body.find("data");
  bool has_text = text != ctx.body.end() && text->is_string();
  if (!has_text && data == ctx.body.end()) f.add("data", "Send the file's JSON as data, or its text as text.");
  if (!f.ok()) return f.failure();
  {
    // The role is checked before a large file is read at all.
    auto mine = require_role(ctx, workspace_id, Role::Editor);
    if (!mine) return mine.error();
  }
  auto imported = has_text ? formats::import_text(text->get_ref<const std::string&>())
                           : formats::import_data(std::move(ordered_body(ctx)["data"]));
  if (!imported) return fail(ApiError::UnreadableFile, imported.error());
  for (const auto& collection : imported->bundle.collections) {
    if (store::tree_depth(new_tree_items(collection.items)) > kMaxFolderDepth)
      return fail(ApiError::UnreadableFile, "The file nests folders more than " + std::to_string(kMaxFolderDepth) +
                                                " levels deep; a collection holds at most that.");
  }

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Editor);
  if (!mine) return mine.error();
  std::int64_t now = now_seconds();
  nlohmann::ordered_json collection_ids = nlohmann::ordered_json::array();
  std::vector<store::CollectionRow> created;
  for (const auto& collection : imported->bundle.collections) {
    auto id = store::insert_collection_tree(ctx.db, new_collection(workspace_id, collection, std::nullopt),
                                            new_tree_items(collection.items), ctx.me().id, now);
    collection_ids.push_back(id);
    created.push_back(*store::find_collection(ctx.db, id));
  }
  std::size_t dropped = 0;
  auto environments = store_environments(ctx, workspace_id, imported->bundle.environments, now, dropped);
  if (dropped > 0) {
    imported->notes.push_back(std::to_string(dropped) + (dropped == 1 ? " variable was" : " variables were") +
                              " left out: a variable needs a name of 1 to 200 characters.");
  }
  tx.commit();
  for (const auto& collection : created) {
    publish_change(ctx, workspace_id, "collection", "created",
                   {{"id", collection.id}, {"name", collection.name}, {"version", collection.version}});
  }
  nlohmann::ordered_json environment_ids = nlohmann::ordered_json::array();
  for (const auto& [env, action] : environments) {
    environment_ids.push_back(env.id);
    publish_change(ctx, workspace_id, "environment", action,
                   {{"id", env.id}, {"name", env.name}, {"version", env.version}});
  }
  // The globals every public page shows, and secret values every page masks, may have come in.
  if (!environments.empty()) publish_docs_secrets_change(ctx, workspace_id);
  return Success{{{"collections", std::move(collection_ids)}, {"environments", std::move(environment_ids)}},
                 formats::import_message(*imported, environments.size())};
}

Outcome export_collection(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto stored = store::find_collection(ctx.db, id);
  if (!stored) return fail(ApiError::NotFound, std::string(kNoSuchCollection));
  auto mine = require_role(ctx, stored->workspace_id, Role::Viewer, kNoSuchCollection);
  if (!mine) return mine.error();
  auto tree = store::read_collection_tree(ctx.db, id);
  tx.commit();
  formats::Collection collection = collection_model(*tree);
  blank_secrets(collection);
  // A new random id for every file: ids made from this installation's row numbers met those
  // of another installation's files wherever both were brought together.
  return Success{formats::write_collection_file(collection, sending::uuid_v4()), {}};
}

Outcome export_workspace(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Editor);
  if (!mine) return mine.error();
  formats::Bundle bundle = workspace_bundle(ctx, workspace_id);
  tx.commit();
  return Success{formats::write_backup(bundle, mine->workspace_name, iso_time(now_seconds())), {}};
}

}  // namespace velmora::backend
