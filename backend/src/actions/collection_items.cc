// Folders and saved requests: collection_item_data, collection_item_store,
// collection_item_move, collection_item_delete, collection_item_duplicate.
#include <memory>

#include "actions/collection_records.h"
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

constexpr std::string_view kNameRule = "Give it a name (at most 150 characters).";
constexpr std::string_view kParentRule = "Choose a folder of this collection.";
constexpr std::string_view kTooDeep = "Folders can be nested at most 64 deep.";

// The item the id names, read through `db`, when the user's role in its workspace ranks at
// least `needed`.
Result<store::ItemDetailRow, Failure> item_for(Connection& db, std::int64_t user_id, std::int64_t id, Role needed) {
  auto item = store::find_item(db, id);
  if (!item) return fail(ApiError::NotFound, std::string(kNoSuchItem));
  auto mine = require_role(db, user_id, item->workspace_id, needed, kNoSuchItem);
  if (!mine) return mine.error();
  return std::move(*item);
}

// The item the id names, when the caller's role in its workspace ranks at least `needed`.
Result<store::ItemDetailRow, Failure> item_for(ActionContext& ctx, std::int64_t id, Role needed) {
  return item_for(ctx.db, ctx.me().id, id, needed);
}

void publish_item(ActionContext& ctx, std::int64_t workspace_id, const store::ItemRow& item, std::string_view action) {
  publish_change(ctx, workspace_id, "item", action, {{"id", item.id}, {"name", item.name}, {"version", item.version}});
  publish_docs_change(ctx, item.collection_id);
}

// How many folders lie above an item placed under `parent_id`.
std::size_t depth_under(Connection& db, std::optional<std::int64_t> parent_id) {
  return parent_id ? store::ancestor_folders(db, *parent_id).size() + 1 : 0;
}

// Checks that `parent_id`, when given, is a folder of the collection.
Result<void, Failure> check_parent(Connection& db, std::int64_t collection_id, std::optional<std::int64_t> parent_id) {
  if (!parent_id) return {};
  auto parent = store::find_item(db, *parent_id);
  if (!parent || parent->item.collection_id != collection_id || !parent->item.is_folder()) {
    return field_failure("parent_id", std::string(kParentRule));
  }
  return {};
}

// A `request` field: an object, stored as sent; its method is copied for the tree.
struct RequestField {
  std::string json;
  std::string method;
};

std::optional<RequestField> request_field(Fields& f, const nlohmann::ordered_json& body) {
  auto it = body.find("request");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) {
    f.add("request", "The request field must be an object.");
    return std::nullopt;
  }
  auto method = it->find("method");
  if (method != it->end() && !method->is_string()) {
    f.add("request", "The request's method must be text.");
    return std::nullopt;
  }
  std::string name = method == it->end() || method->get_ref<const std::string&>().empty() ? std::string("GET")
                                                                                          : method->get<std::string>();
  return RequestField{*stored_json(*it), std::move(name)};
}

Outcome create_item(ActionContext& ctx, Fields& f, const nlohmann::ordered_json& body) {
  auto collection_id = f.id("collection_id");
  auto parent_id = f.optional_id("parent_id");
  auto type = f.text("type");
  if (!f.has_error("type") && type != store::kFolderItem && type != store::kRequestItem) {
    f.add("type", "Choose folder or request.");
  }
  if (!f.has("name") && !f.has_error("name")) f.add("name", std::string(kNameRule));
  auto name = record_name(f, kNameRule);
  auto request = request_field(f, body);
  auto description = documentation_field(f, ctx.body);
  if (type == store::kFolderItem && request) f.add("request", "A folder holds no request.");
  if (type == store::kRequestItem && !request && !f.has_error("request")) {
    f.add("request", "The request field is required.");
  }
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = store::find_collection(ctx.db, collection_id);
  if (!collection) return fail(ApiError::NotFound, std::string(kNoSuchCollection));
  auto mine = require_role(ctx, collection->workspace_id, Role::Editor, kNoSuchCollection);
  if (!mine) return mine.error();
  if (auto parent = check_parent(ctx.db, collection_id, parent_id); !parent) return parent.error();
  if (depth_under(ctx.db, parent_id) >= kMaxFolderDepth) return field_failure("parent_id", std::string(kTooDeep));

  store::NewItem item{collection_id,
                      parent_id,
                      type == store::kFolderItem ? store::kFolderItem : store::kRequestItem,
                      *name,
                      request ? request->method : std::string(),
                      request ? std::optional(request->json) : std::nullopt,
                      description.value_or(std::nullopt)};
  auto id = store::insert_item(ctx.db, item, ctx.me().id, now_seconds());
  auto stored = item_detail_record(ctx.db, id);
  tx.commit();
  publish_change(ctx, collection->workspace_id, "item", "created",
                 {{"id", id}, {"name", *name}, {"version", stored["version"]}});
  publish_docs_change(ctx, collection_id);
  return Success{std::move(stored), {}};
}

// What a save found and did in its turn of a group write.
struct SaveTurn {
  std::optional<Failure> refused;
  store::ItemDetailRow saved;
  std::vector<store::ExampleRow> examples;
};

Outcome update_item(ActionContext& ctx, Fields& f, const nlohmann::ordered_json& body) {
  auto id = f.id("id");
  store::ItemChange change;
  change.name = record_name(f, kNameRule);
  auto request = request_field(f, body);
  change.description = documentation_field(f, ctx.body);
  bool force = f.flag("force");
  std::optional<std::int64_t> version;
  if (!force) version = f.id("version");
  if (!f.ok()) return f.failure();

  // Saves are short and come in bursts, so they commit in groups, one writer at a time. The
  // checks read before the write, outside the group: the version check in the UPDATE is what
  // decides, and a save it turns away reads the item again inside to tell why.
  const auto me = ctx.me().id;
  auto access = store::item_access(ctx.db, id, me);
  if (!access || !access->role) return fail(ApiError::NotFound, std::string(kNoSuchItem));
  if (*access->role < Role::Editor) return fail(ApiError::Forbidden);
  if (request) {
    if (access->is_folder) return field_failure("request", "A folder holds no request.");
    change.request = request->json;
    change.method = request->method;
  }
  auto turn = ctx.services.db.write([&](Connection& db) -> SaveTurn {
    auto examples = store::examples_of_item(db, id);
    auto stored = store::update_item(db, id, change, version, me, now_seconds());
    if (stored) return {std::nullopt, std::move(*stored), std::move(examples)};
    auto now = item_for(db, me, id, Role::Editor);
    if (!now) return {now.error()};
    auto failure = fail(ApiError::VersionConflict, conflict_message(now->updated_by_name, "", now->item.name));
    failure.data = item_detail_json(*now, examples);
    return {std::move(failure)};
  });
  if (turn.refused) return std::move(*turn.refused);
  // The record is made outside the write: the group waits on nothing but its statements.
  // A request this save sent goes into it as the text just stored; a kept one is read again.
  Success reply;
  if (request) {
    reply.data_text = std::make_shared<const std::string>(item_detail_text(turn.saved, turn.examples));
  } else {
    reply.data = item_detail_json(turn.saved, turn.examples);
  }
  publish_item(ctx, turn.saved.workspace_id, turn.saved.item, "updated");
  return reply;
}

}  // namespace

Outcome collection_item_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();
  auto item = item_for(ctx, id, Role::Viewer);
  if (!item) return item.error();
  return Success{item_detail_json(*item, store::examples_of_item(ctx.db, id)), {}};
}

Outcome collection_item_store(ActionContext& ctx) {
  Fields f(ctx.body);
  const auto& body = sent_order_body(ctx);
  return f.has("id") ? update_item(ctx, f, body) : create_item(ctx, f, body);
}

Outcome collection_item_move(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  auto collection_id = f.id("collection_id");
  auto parent_id = f.optional_id("parent_id");
  auto position = f.index("position");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto item = item_for(ctx, id, Role::Editor);
  if (!item) return item.error();
  // Items move only within their workspace; any other collection is answered as missing.
  auto target = store::find_collection(ctx.db, collection_id);
  if (!target || target->workspace_id != item->workspace_id) {
    return fail(ApiError::NotFound, std::string(kNoSuchCollection));
  }
  if (auto parent = check_parent(ctx.db, collection_id, parent_id); !parent) return parent.error();
  if (parent_id && item->item.is_folder()) {
    bool inside = *parent_id == id;
    for (const auto& folder : store::ancestor_folders(ctx.db, *parent_id)) inside = inside || folder.id == id;
    if (inside) return field_failure("parent_id", "A folder cannot be moved inside itself.");
  }
  auto height = static_cast<std::size_t>(store::subtree_height(ctx.db, id));
  if (depth_under(ctx.db, parent_id) + height >= kMaxFolderDepth) {
    return field_failure("parent_id", std::string(kTooDeep));
  }
  store::move_item(ctx.db, id, collection_id, parent_id, position);
  tx.commit();
  publish_item(ctx, item->workspace_id, item->item, "moved");
  return Success{nullptr, {}};
}

Outcome collection_item_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto item = item_for(ctx, id, Role::Editor);
  if (!item) return item.error();
  store::delete_item(ctx.db, id);
  tx.commit();
  publish_item(ctx, item->workspace_id, item->item, "deleted");
  return Success{nullptr, {}};
}

Outcome collection_item_duplicate(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto item = item_for(ctx, id, Role::Editor);
  if (!item) return item.error();
  auto copy = store::copy_of(*store::read_item_tree(ctx.db, id));
  copy.name = copy_name(copy.name, kMaxCollectionNameLength);
  // The copy goes right after the original.
  auto copy_id = store::insert_tree_item_at(ctx.db, item->item.collection_id, item->item.parent_id, copy,
                                            item->item.sort_order + 1, ctx.me().id, now_seconds());
  auto stored = *store::find_item(ctx.db, copy_id);
  auto record = item_detail_json(stored, store::examples_of_item(ctx.db, copy_id));
  tx.commit();
  publish_item(ctx, stored.workspace_id, stored.item, "created");
  return Success{std::move(record), {}};
}

}  // namespace velmora::backend
