/*
 * Converts collections both ways between stored rows already in memory and the formats' model. On
 * the way out, collection_model hands each top item to item_model, which calls itself for a
 * folder's children. On the way in, new_tree_items and tree_item call each other to do the same.
 * JSON columns are parsed when read and dumped to text when written, and an absent description and
 * an empty one stand for each other.
 */
#include "actions/transfer_trees.h"

#include <string>
#include <utility>

#include "base/ordered_json.h"
#include "formats/records.h"
#include "formats/values.h"

namespace velmora::backend {
namespace {

using formats::Value;

// A column without text gives JSON null, which fails the is_object() checks in collection_model
// and reaches request_from_json as null for an item stored without a request.
Value parsed(const std::optional<std::string>& text) {
  if (!text) return Value();
  return parse_ordered_json(*text);
}

std::optional<std::string> text_or_none(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Compact output. The replace handler turns invalid UTF-8 into the replacement character; the
// default handler would throw, and one bad string in a file would stop its whole import.
std::string dumped(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

formats::Item item_model(const store::TreeItem& stored) {
  formats::Item item;
  item.name = stored.detail.item.name;
  item.description = stored.detail.description.value_or("");
  if (stored.detail.item.is_folder()) {
    item.kind = formats::Item::Kind::Folder;
    for (const auto& child : stored.children) item.children.push_back(item_model(child));
    // A folder ends here, so a request or examples on its row are not carried over.
    return item;
  }
  item.request = formats::request_from_json(parsed(stored.detail.request));
  for (const auto& row : stored.examples) {
    formats::Example example;
    example.name = row.name;
    if (row.status) example.status = static_cast<int>(*row.status);
    example.content_type = row.content_type;
    Value headers = parse_ordered_json(row.headers);
    // Headers that are not an array leave the example without any, and entries that are not
    // objects are skipped: [{"key":"A","value":"1"}, 5] gives the single header A: 1.
    if (headers.is_array()) {
      for (const Value& header : headers) {
        if (header.is_object())
          example.headers.push_back(
              {formats::text_of(member(header, "key")), formats::text_of(member(header, "value"))});
      }
    }
    example.body = row.body;
    item.examples.push_back(std::move(example));
  }
  return item;
}

store::NewTreeItem tree_item(const formats::Item& item) {
  store::NewTreeItem out;
  out.name = item.name;
  out.description = text_or_none(item.description);
  if (item.kind == formats::Item::Kind::Folder) {
    out.type = std::string(store::kFolderItem);
    out.children = new_tree_items(item.children);
    return out;
  }
  out.type = std::string(store::kRequestItem);
  out.method = item.request.method;
  out.request = dumped(formats::request_to_json(item.request));
  for (const formats::Example& example : item.examples) {
    // Starting from an array, not null, makes an example without headers store [] as its text.
    Value headers = Value::array();
    for (const auto& header : example.headers) headers.push_back({{"key", header.key}, {"value", header.value}});
    store::NewExample row;
    row.name = example.name;
    if (example.status) row.status = *example.status;
    row.content_type = example.content_type;
    row.headers = dumped(headers);
    row.body = example.body;
    out.examples.push_back(std::move(row));
  }
  return out;
}

}  // namespace

formats::Collection collection_model(const store::CollectionTree& tree) {
  formats::Collection collection;
  collection.name = tree.collection.name;
  collection.description = tree.collection.description.value_or("");
  // Only a JSON object counts as auth; null or any other kind leaves collection.auth unset, and
  // new_collection then writes no auth column. Scripts follow the same rule below.
  if (Value auth = parsed(tree.collection.auth); auth.is_object()) collection.auth = formats::normalize_auth(auth);
  if (Value scripts = parsed(tree.collection.scripts); scripts.is_object())
    collection.scripts = formats::Scripts{text_member(scripts, "pre"), text_member(scripts, "test")};
  for (const auto& item : tree.items) collection.items.push_back(item_model(item));
  return collection;
}

store::NewCollection new_collection(std::int64_t workspace_id, const formats::Collection& collection,
                                    std::optional<std::int64_t> forked_from_id) {
  store::NewCollection out;
  out.workspace_id = workspace_id;
  out.name = collection.name;
  out.description = text_or_none(collection.description);
  if (collection.auth) out.auth = dumped(*collection.auth);
  if (collection.scripts)
    out.scripts = dumped(Value{{"pre", collection.scripts->pre}, {"test", collection.scripts->test}});
  out.forked_from_id = forked_from_id;
  return out;
}

// Keeps the order of the items at every level, since tree_item comes back here for the children of
// each folder.
std::vector<store::NewTreeItem> new_tree_items(const std::vector<formats::Item>& items) {
  std::vector<store::NewTreeItem> out;
  out.reserve(items.size());
  for (const formats::Item& item : items) out.push_back(tree_item(item));
  return out;
}

}  // namespace velmora::backend
