// Forks and pulls: collection_fork, collection_pull_data, collection_pull.
//
//   collection_fork {collection_id | token, workspace_id, name}
//     (a member of the original's workspace, or anyone with a live public documentation
//     token; editor in the target)
//     -> {id, workspace_id, collection: CollectionRecord}, message "Forked "<name>" into "<workspace>"."
//   collection_pull_data {collection_id} (any member of the copy; still a member of the original)
//     -> {source: {name, workspace, updated_at, access}, diff: {added, changed, removed, collection, unchanged}}
//   collection_pull {collection_id} (editor of the copy; still a member of the original)
//     -> CollectionRecord of the copy, message "Updated "<name>" from the original."
//
// A fork remembers its original (forked_from_id) and, for every item, the item it was
// copied from, so the comparison matches items by origin whatever was renamed or moved
// since. Access to the original is checked at every comparison and pull, not only when
// the fork was made: a member removed since gets the original's 404. A fork into another
// workspace carries no literal credentials (as an exported file carries none), and the
// comparison reads the original the same way, so those never count as a change. A fork by
// a public documentation token copies only what that page shows, and such a fork, or one
// whose maker has left the original's workspace, compares and pulls with that published
// copy while the original stays published.
#include <map>
#include <string>
#include <vector>

#include "actions/collection_records.h"
#include "actions/docs_events.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "base/ordered_json.h"
#include "core/clock.h"
#include "core/limits.h"
#include "formats/records.h"
#include "publishing/published_copy.h"
#include "store/collection_trees.h"
#include "store/collections.h"
#include "store/publications.h"

namespace velmora::backend {
namespace {

using formats::Value;

constexpr std::string_view kForkNameRule = "Give the fork a name (at most 150 characters).";
constexpr std::string_view kNoOriginal =
    "The original of this collection no longer exists, or you are no longer a member of its workspace.";
constexpr std::string_view kNotAFork = "This collection is not a fork, so it has no original to update from.";

std::string dumped(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

Value parsed(const std::optional<std::string>& text) {
  if (!text) return Value();
  return parse_ordered_json(*text);
}

// A request as the copy stores it: unchanged within one workspace; read in full and
// without literal credentials when it leaves for another.
std::optional<std::string> carried_request(const std::optional<std::string>& text, bool redact) {
  if (!text || !redact) return text;
  formats::Request request = formats::request_from_json(parsed(text));
  formats::blank_auth_secrets(request.auth);
  return dumped(formats::request_to_json(request));
}

std::optional<std::string> carried_auth(const std::optional<std::string>& text, bool redact) {
  if (!text || !redact) return text;
  Value auth = parsed(text);
  if (!auth.is_object()) return text;
  auth = formats::normalize_auth(auth);
  formats::blank_auth_secrets(auth);
  return dumped(auth);
}

void redact_tree(std::vector<store::NewTreeItem>& items) {
  for (auto& item : items) {
    item.request = carried_request(item.request, true);
    redact_tree(item.children);
  }
}

std::vector<store::NewTreeItem> forked_items(const store::CollectionTree& tree, bool redact) {
  std::vector<store::NewTreeItem> items;
  items.reserve(tree.items.size());
  for (const auto& item : tree.items) items.push_back(store::fork_of(item));
  if (redact) redact_tree(items);
  return items;
}

// A fork's original as the caller may read it now: whole for a member of its workspace,
// else its published copy while it is published.
struct Original {
  store::CollectionTree tree;
  std::optional<std::string> workspace;  // none for the published copy
  bool redact = false;                   // read without literal credentials
};

Result<Original, Failure> original_of(ActionContext& ctx, const store::CollectionRow& copy) {
  if (!copy.forked_from_id) return fail(ApiError::Validation, std::string(kNotAFork));
  auto source = store::find_collection(ctx.db, *copy.forked_from_id);
  if (!source) return fail(ApiError::NotFound, std::string(kNoOriginal));
  auto mine = require_role(ctx, source->workspace_id, Role::Viewer, kNoOriginal);
  auto tree = store::read_collection_tree(ctx.db, source->id);
  if (!tree) return fail(ApiError::NotFound, std::string(kNoOriginal));
  if (mine) return Original{std::move(*tree), mine->workspace_name, source->workspace_id != copy.workspace_id};
  if (!store::publication_of_collection(ctx.db, ctx.services.secrets, source->id)) return mine.error();
  auto published = published_copy(ctx.db, ctx.services.secrets, std::move(*tree));
  if (!published) return fail(ApiError::Validation, std::string(no_copy_message(NoCopy::TooManySecrets)));
  return Original{std::move(published->tree), std::nullopt, true};
}

// One item of either tree, flattened, with what a comparison looks at.
struct Flat {
  const store::TreeItem* item = nullptr;
  std::optional<std::int64_t> parent;  // the parent's id in its own tree
  std::string text;                    // "GET Folder / Name", or "Folder / Sub" for a folder
};

void flatten(const std::vector<store::TreeItem>& items, std::optional<std::int64_t> parent, const std::string& path,
             std::vector<Flat>& out) {
  for (const auto& item : items) {
    const auto& row = item.detail.item;
    std::string here = path.empty() ? row.name : path + " / " + row.name;
    out.push_back({&item, parent, row.is_folder() ? here : row.method + " " + here});
    flatten(item.children, row.id, here, out);
  }
}

Value examples_value(const store::TreeItem& item) {
  Value out = Value::array();
  for (const auto& e : item.examples) {
    out.push_back({{"name", e.name},
                   {"status", e.status ? Value(*e.status) : Value()},
                   {"content_type", e.content_type},
                   {"headers", parsed(e.headers)},
                   {"body", e.body}});
  }
  return out;
}

// What the copy holds of an item, read the way the copy reads it.
Value comparable(const store::TreeItem& item, bool redact) {
  const auto& detail = item.detail;
  Value request = parsed(carried_request(detail.request, redact));
  if (redact || request.is_object()) request = formats::request_to_json(formats::request_from_json(request));
  return {{"type", detail.item.type},
          {"name", detail.item.name},
          {"description", detail.description.value_or("")},
          {"request", detail.item.is_folder() ? Value() : request},
          {"examples", examples_value(item)}};
}

Value collection_settings(const store::CollectionRow& c, bool redact) {
  return {{"description", c.description.value_or("")},
          {"auth", parsed(carried_auth(c.auth, redact))},
          {"scripts", parsed(c.scripts)}};
}

struct Comparison {
  Value added = Value::array();
  Value changed = Value::array();
  Value removed = Value::array();
  bool collection = false;
  std::int64_t unchanged = 0;
};

Comparison compare(const store::CollectionTree& copy, const store::CollectionTree& source, bool redact) {
  std::vector<Flat> mine, theirs;
  flatten(copy.items, std::nullopt, "", mine);
  flatten(source.items, std::nullopt, "", theirs);
  using Parent = std::optional<std::int64_t>;
  std::map<std::int64_t, Parent> source_parent;  // original's item id -> its parent
  for (const auto& flat : theirs) source_parent[flat.item->detail.item.id] = flat.parent;
  std::map<std::int64_t, std::int64_t> origin_of;  // copy's item id -> original's item id
  for (const auto& flat : mine) {
    if (auto origin = flat.item->detail.origin_id) origin_of.emplace(flat.item->detail.item.id, *origin);
  }
  // For each original item the copy still holds: the copy's item, and where the copy keeps
  // it, in the original's terms (-1: under a folder of the copy's own).
  std::map<std::int64_t, const Flat*> by_origin;
  std::map<std::int64_t, Parent> copy_parent;
  for (const auto& flat : mine) {
    auto origin = flat.item->detail.origin_id;
    if (!origin || !source_parent.count(*origin) || by_origin.count(*origin)) continue;
    by_origin[*origin] = &flat;
    Parent parent;
    if (flat.parent) {
      auto it = origin_of.find(*flat.parent);
      parent = it == origin_of.end() ? -1 : it->second;
    }
    copy_parent[*origin] = parent;
  }
  // Places among the siblings that both sides keep under the same folder, so an item added,
  // removed or moved elsewhere moves none of its neighbours.
  std::map<std::int64_t, std::size_t> their_place, our_place;
  std::map<Parent, std::size_t> next;
  for (const auto& flat : theirs) {
    auto id = flat.item->detail.item.id;
    if (by_origin.count(id) && copy_parent[id] == flat.parent) their_place[id] = next[flat.parent]++;
  }
  next.clear();
  for (const auto& flat : mine) {
    auto origin = flat.item->detail.origin_id;
    if (!origin || by_origin.count(*origin) == 0 || by_origin[*origin] != &flat) continue;
    if (source_parent[*origin] == copy_parent[*origin]) our_place[*origin] = next[copy_parent[*origin]]++;
  }

  Comparison out;
  for (const auto& flat : theirs) {
    auto id = flat.item->detail.item.id;
    auto match = by_origin.find(id);
    if (match == by_origin.end()) {
      out.added.push_back(flat.text);
      continue;
    }
    bool moved = copy_parent[id] != flat.parent || their_place[id] != our_place[id];
    if (moved || comparable(*match->second->item, false) != comparable(*flat.item, redact)) {
      out.changed.push_back(flat.text);
    } else {
      ++out.unchanged;
    }
  }
  for (const auto& flat : mine) {
    auto origin = flat.item->detail.origin_id;
    if (!origin || by_origin.count(*origin) == 0 || by_origin[*origin] != &flat) out.removed.push_back(flat.text);
  }
  out.collection = collection_settings(copy.collection, false) != collection_settings(source.collection, redact);
  return out;
}

// Writes the copy of `source` into the target workspace and answers as a fork does.
Outcome store_fork(ActionContext& ctx, Transaction& tx, const store::CollectionTree& source, std::int64_t workspace_id,
                   const std::string& name, const std::string& workspace_name, bool redact) {
  const auto& from = source.collection;
  auto id = store::insert_collection_tree(
      ctx.db, {workspace_id, name, from.description, carried_auth(from.auth, redact), from.scripts, from.id},
      forked_items(source, redact), ctx.me().id, now_seconds());
  auto stored = *store::find_collection(ctx.db, id);
  tx.commit();
  publish_change(ctx, workspace_id, "collection", "created",
                 {{"id", stored.id}, {"name", stored.name}, {"version", stored.version}});
  return Success{{{"id", stored.id}, {"workspace_id", workspace_id}, {"collection", collection_json(stored)}},
                 "Forked \"" + stored.name + "\" into \"" + workspace_name + "\"."};
}

}  // namespace

// By `collection_id` for a member of the original's workspace; by a public documentation
// `token` for anyone, who then gets the published copy.
Outcome collection_fork(ActionContext& ctx) {
  Fields f(ctx.body);
  bool by_token = ctx.body.contains("token") && !ctx.body.contains("collection_id");
  std::string token = by_token ? f.text("token") : std::string();
  std::int64_t source_id = by_token ? 0 : f.id("collection_id");
  auto workspace_id = f.id("workspace_id");
  if (!f.has("name") && !f.has_error("name")) f.add("name", std::string(kForkNameRule));
  auto name = record_name(f, kForkNameRule);
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  if (by_token) {
    auto target = require_role(ctx, workspace_id, Role::Editor);
    if (!target) return target.error();
    auto published = published_collection(ctx.db, ctx.services.secrets, token);
    if (!published) {
      auto reason = published.error();
      return fail(reason == NoCopy::NotPublished ? ApiError::NotFound : ApiError::Validation,
                  std::string(no_copy_message(reason)));
    }
    return store_fork(ctx, tx, published->tree, workspace_id, *name, target->workspace_name, true);
  }
  auto source = collection_for(ctx, source_id, Role::Viewer);
  if (!source) return source.error();
  auto target = require_role(ctx, workspace_id, Role::Editor);
  if (!target) return target.error();
  auto tree = *store::read_collection_tree(ctx.db, source_id);
  return store_fork(ctx, tx, tree, workspace_id, *name, target->workspace_name, source->workspace_id != workspace_id);
}

Outcome collection_pull_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto copy = collection_for(ctx, id, Role::Viewer);
  if (!copy) return copy.error();
  auto source = original_of(ctx, *copy);
  if (!source) return source.error();
  auto mine = *store::read_collection_tree(ctx.db, id);
  tx.commit();
  Comparison diff = compare(mine, source->tree, source->redact);
  const auto& original = source->tree.collection;
  nlohmann::ordered_json about = {{"name", original.name}};
  if (source->workspace) about["workspace"] = *source->workspace;
  about["updated_at"] = display_time(original.updated_at);
  about["access"] = source->workspace ? "member" : "public";
  return Success{{{"source", std::move(about)},
                  {"diff",
                   {{"added", std::move(diff.added)},
                    {"changed", std::move(diff.changed)},
                    {"removed", std::move(diff.removed)},
                    {"collection", diff.collection},
                    {"unchanged", diff.unchanged}}}},
                 {}};
}

Outcome collection_pull(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto copy = collection_for(ctx, id, Role::Editor);
  if (!copy) return copy.error();
  auto source = original_of(ctx, *copy);
  if (!source) return source.error();
  bool redact = source->redact;
  const auto& original = source->tree.collection;
  auto items = forked_items(source->tree, redact);
  if (store::tree_depth(items) > kMaxFolderDepth)
    return fail(ApiError::Validation, "The original nests folders deeper than a collection may.");
  std::int64_t now = now_seconds();
  // The copy keeps its id, name, original, mock server and documentation; what it holds
  // becomes the original's.
  store::CollectionChange change;
  change.description = original.description;
  change.auth = carried_auth(original.auth, redact);
  change.scripts = original.scripts;
  store::update_collection(ctx.db, id, change, std::nullopt, ctx.me().id, now);
  store::replace_collection_items(ctx.db, id, items, ctx.me().id, now);
  auto stored = *store::find_collection(ctx.db, id);
  tx.commit();
  publish_change(ctx, stored.workspace_id, "collection", "updated",
                 {{"id", stored.id}, {"name", stored.name}, {"version", stored.version}});
  publish_docs_change(ctx, stored.id);
  return Success{collection_json(stored), "Updated \"" + stored.name + "\" from the original."};
}

}  // namespace velmora::backend
