// import_store and export_collection: collections in and out as files.
#include <cstdio>
#include <string>

#include "actions/collection_records.h"
#include "actions/handlers.h"
#include "actions/transfer_trees.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"
#include "db/database.h"
#include "formats/collection_file.h"
#include "formats/imports.h"
#include "formats/records.h"
#include "store/collection_trees.h"
#include "store/collections.h"

namespace velmora::backend {
namespace {

// The file's own id for a collection: stable, so two exports of one collection name it alike.
std::string file_id(std::int64_t collection_id) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llx", static_cast<unsigned long long>(collection_id));
  return text;
}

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
    if (!mine) return mine.failure();
  }
  auto imported = has_text ? formats::import_text(text->get_ref<const std::string&>())
                           : formats::import_data(ordered_body(ctx)["data"]);
  if (!imported) return fail(ApiError::UnreadableFile, imported.error());
  for (const auto& collection : imported->bundle.collections) {
    if (store::tree_depth(new_tree_items(collection.items)) > kMaxFolderDepth)
      return fail(ApiError::UnreadableFile, "The file nests folders more than " + std::to_string(kMaxFolderDepth) +
                                                " levels deep; a collection holds at most that.");
  }

  // Environments have no store on this server yet; the message says what was left.
  if (!imported->bundle.environments.empty()) {
    imported->bundle.environments.clear();
    imported->notes.push_back(
        "The file's variables were not made into an environment: this server does not keep "
        "environments yet.");
  }

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Editor);
  if (!mine) return mine.failure();
  std::int64_t now = now_seconds();
  nlohmann::ordered_json collection_ids = nlohmann::ordered_json::array();
  std::vector<store::CollectionRow> created;
  for (const auto& collection : imported->bundle.collections) {
    auto id = store::insert_collection_tree(ctx.db, new_collection(workspace_id, collection, std::nullopt),
                                            new_tree_items(collection.items), ctx.me().id, now);
    collection_ids.push_back(id);
    created.push_back(*store::find_collection(ctx.db, id));
  }
  tx.commit();
  for (const auto& collection : created) {
    publish_change(ctx, workspace_id, "collection", "created",
                   {{"id", collection.id}, {"name", collection.name}, {"version", collection.version}});
  }
  return Success{{{"collections", std::move(collection_ids)}, {"environments", nlohmann::ordered_json::array()}},
                 formats::import_message(*imported)};
}

Outcome export_collection(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto stored = store::find_collection(ctx.db, id);
  if (!stored) return fail(ApiError::NotFound, std::string(kNoSuchCollection));
  auto mine = require_role(ctx, stored->workspace_id, Role::Viewer, kNoSuchCollection);
  if (!mine) return mine.failure();
  auto tree = store::read_collection_tree(ctx.db, id);
  tx.commit();
  formats::Collection collection = collection_model(*tree);
  blank_secrets(collection);
  return Success{formats::write_collection_file(collection, file_id(id)), {}};
}

}  // namespace velmora::backend
