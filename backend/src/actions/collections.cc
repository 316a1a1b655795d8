// Collections: collection_list, collection_store, collection_data, collection_delete,
// collection_duplicate.
#include "actions/collection_list.h"
#include "actions/collection_records.h"
#include "actions/collection_snapshots.h"
#include "actions/docs_events.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"
#include "store/collection_trees.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kNameRule = "Give the collection a name (at most 150 characters).";

// Call this only after the commit. It marks kept values out of date, and a reader that remade one
// before the commit would read the old rows and keep them under the new generation.
void publish_collection(ActionContext& ctx, const store::CollectionRow& collection, std::string_view action) {
  publish_change(ctx, collection.workspace_id, "collection", action,
                 {{"id", collection.id}, {"name", collection.name}, {"version", collection.version}});
  publish_docs_change(ctx, collection.id);
}

// An `auth` or `scripts` field: an object stored as sent, or null to clear it.
std::optional<std::optional<std::string>> json_object_field(Fields& f, const nlohmann::ordered_json& body,
                                                            const std::string& name) {
  // The outer optional tells whether the field was sent, the inner one whether it holds a value.
  // An update can so tell "leave it alone" (absent) from "clear it" (null).
  auto it = body.find(name);
  if (it == body.end()) return std::nullopt;
  if (!it->is_null() && !it->is_object()) {
    // A refused field returns the same as an absent one, so callers must check f.ok() before they
    // use the result.
    f.add(name, "The " + name + " field must be an object or null.");
    return std::nullopt;
  }
  return stored_json(*it);
}

Outcome create_collection(ActionContext& ctx, Fields& f, const nlohmann::ordered_json& body) {
  auto workspace_id = f.id("workspace_id");
  // A name may be left out of an update, so a create has to ask for it here; *name below relies on
  // that. The has_error check avoids a second message for a name already refused.
  if (!f.has("name") && !f.has_error("name")) f.add("name", std::string(kNameRule));
  auto name = record_name(f, kNameRule);
  auto description = documentation_field(f, ctx.body);
  auto auth = json_object_field(f, body, "auth");
  auto scripts = json_object_field(f, body, "scripts");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Editor);
  if (!mine) return mine.error();
  // On a create there is nothing to leave alone, so value_or folds "not sent" and "sent as null"
  // into the same empty value.
  auto id = store::insert_collection(ctx.db,
                                     {workspace_id, *name, description.value_or(std::nullopt),
                                      auth.value_or(std::nullopt), scripts.value_or(std::nullopt), std::nullopt},
                                     ctx.me().id, now_seconds());
  // Read back inside the transaction, so the reply and the announcement carry the row as stored,
  // with its id and version.
  auto stored = *store::find_collection(ctx.db, id);
  tx.commit();
  publish_collection(ctx, stored, "created");
  return Success{collection_json(stored), {}};
}

Outcome update_collection(ActionContext& ctx, Fields& f, const nlohmann::ordered_json& body) {
  auto id = f.id("id");
  store::CollectionChange change;
  change.name = record_name(f, kNameRule);
  change.description = documentation_field(f, ctx.body);
  change.auth = json_object_field(f, body, "auth");
  change.scripts = json_object_field(f, body, "scripts");
  bool force = f.flag("force");
  std::optional<std::int64_t> version;
  // Without force the client must send the version it edited. With force the version stays empty
  // and the store is given none to compare.
  if (!force) version = f.id("version");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  // A refused write is answered as a version conflict. The reply carries the collection as read in
  // this transaction, so the client can show the newer state beside its own edit.
  if (!store::update_collection(ctx.db, id, change, version, ctx.me().id, now_seconds())) {
    auto failure = fail(ApiError::VersionConflict,
                        conflict_message(collection->updated_by_name, "the collection ", collection->name));
    failure.data = collection_json(*collection);
    return failure;
  }
  auto stored = *store::find_collection(ctx.db, id);
  tx.commit();
  publish_collection(ctx, stored, "updated");
  return Success{collection_json(stored), {}};
}

}  // namespace

Outcome collection_list(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  if (!f.ok()) return f.failure();
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();

  Success reply;
  // The list is kept per workspace and made without regard to the caller, so the role check above
  // has to come first. The reply shares the kept text instead of building JSON again.
  reply.data_text = kept_collection_list(ctx.db, workspace_id);
  return reply;
}

Outcome collection_store(ActionContext& ctx) {
  Fields f(ctx.body);
  // The ordered form keeps object members in the order they were sent, which matters for auth and
  // scripts since they are stored as sent.
  auto body = ordered_body(ctx);
  return f.has("id") ? update_collection(ctx, f, body) : create_collection(ctx, f, body);
}

Outcome collection_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();
  auto collection = collection_for(ctx, id, Role::Viewer);
  if (!collection) return collection.error();
  return Success{collection_json(*collection), {}};
}

Outcome collection_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  // The token and the forks are read before the delete, because afterwards the publication and the
  // links to this collection can no longer be looked up.
  auto docs_token = published_token(ctx, id);
  auto forks = store::workspaces_with_forks_of_collection(ctx.db, id);
  store::delete_collection(ctx.db, id);
  tx.commit();
  publish_collection(ctx, *collection, "deleted");
  // publish_collection looks the token up again and by now finds no publication, so the page that
  // was open gets its signal through the token read earlier.
  publish_docs_token_change(ctx, docs_token);
  // Workspaces that hold forks get no event of their own here; raising their generation makes the
  // next read build their list again.
  for (auto workspace_id : forks) raise_workspace_generation(workspace_id);
  return Success{nullptr, {}};
}

Outcome collection_duplicate(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  // Dereferenced without a check because collection_for has just found the collection in the same
  // transaction.
  auto tree = *store::read_collection_tree(ctx.db, id);
  std::vector<store::NewTreeItem> items;
  items.reserve(tree.items.size());
  for (const auto& item : tree.items) items.push_back(store::copy_of(item));
  const auto& source = tree.collection;
  // The copy stays in the source's workspace and takes its description, auth and scripts. No
  // publication is passed on, so the copy starts without a public link.
  auto copy_id = store::insert_collection_tree(ctx.db,
                                               {source.workspace_id, copy_name(source.name, kMaxCollectionNameLength),
                                                source.description, source.auth, source.scripts, std::nullopt},
                                               items, ctx.me().id, now_seconds());
  auto stored = *store::find_collection(ctx.db, copy_id);
  tx.commit();
  publish_collection(ctx, stored, "created");
  return Success{collection_json(stored), {}};
}

}  // namespace velmora::backend
