#include "actions/collection_list.h"

#include "actions/collection_records.h"
#include "actions/collection_snapshots.h"
#include "api/json_text.h"
#include "core/limits.h"

namespace velmora::backend {

namespace {

using nlohmann::ordered_json;

std::string dumped(const ordered_json& record) {
  return record.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Room for an item's record: its texts at their longest, and the keys and numbers around them.
constexpr std::size_t kItemFrame = 128 + 5 * kJsonNumberBound;
std::size_t item_bound(const store::ItemView& item) {
  return kItemFrame + json_string_bound(item.type) + json_string_bound(item.name) + json_string_bound(item.method);
}

// Writes the item's record (item_json's keys and order) at `at`, which has room for
// item_bound(item); null when one of its texts is not well-formed UTF-8.
char* write_item(char* at, const store::ItemView& item) {
  at = write_json_number(write_raw(at, "{\"id\":"), item.id);
  at = write_json_number(write_raw(at, ",\"collection_id\":"), item.collection_id);
  at = write_raw(at, ",\"parent_id\":");
  at = item.parent_id ? write_json_number(at, *item.parent_id) : write_raw(at, "null");
  if (!(at = write_json_string(write_raw(at, ",\"type\":"), item.type))) return nullptr;
  if (!(at = write_json_string(write_raw(at, ",\"name\":"), item.name))) return nullptr;
  if (!(at = write_json_string(write_raw(at, ",\"method\":"), item.method))) return nullptr;
  at = write_json_number(write_raw(at, ",\"sort_order\":"), item.sort_order);
  at = write_json_number(write_raw(at, ",\"version\":"), item.version);
  *at++ = '}';
  return at;
}

void append_item(std::string& out, const store::ItemView& item) {
  constexpr std::size_t kRowRoom = 2048;
  const std::size_t bound = item_bound(item);
  const std::size_t start = out.size();
  char* end = nullptr;
  if (bound <= kRowRoom) {
    char row[kRowRoom];
    if ((end = write_item(row, item))) out.append(row, end);
  } else {
    out.resize(start + bound);
    if ((end = write_item(out.data() + start, item))) out.resize(static_cast<std::size_t>(end - out.data()));
  }
  if (end) return;
  // A name that is not UTF-8 goes through the record's tree, for the serializer's replacements.
  out.resize(start);
  out += dumped(item_json({item.id, item.collection_id, item.parent_id, std::string(item.type), std::string(item.name),
                           std::string(item.method), item.sort_order, item.version}));
}

}  // namespace

std::string collection_list_text(Connection& db, std::int64_t workspace_id, std::size_t expected_size) {
  std::string out;
  out.reserve(expected_size);
  out += "{\"collections\":[";
  bool first = true;
  // A workspace holds few collections, with auth and scripts stored as JSON: their records
  // go through the tree that every other reply of them uses.
  for (const auto& collection : store::collections_of_workspace(db, workspace_id)) {
    if (!first) out += ',';
    first = false;
    out += dumped(collection_json(collection));
  }
  out += "],\"items\":[";
  first = true;
  for (store::WorkspaceItems items(db, workspace_id); items.next();) {
    if (!first) out += ',';
    first = false;
    append_item(out, items.item());
  }
  out += "]}";
  return out;
}

std::shared_ptr<const std::string> kept_collection_list(Connection& db, std::int64_t workspace_id) {
  static WorkspaceSnapshots<std::string> lists(kKeptCollectionListBytes,
                                               [](const std::string& text) { return text.size(); });
  // A list after a change is about as long as the one before it: room for that, and some.
  const auto before = lists.last(workspace_id);
  const std::size_t expected = before ? before->size() + before->size() / 8 : 0;
  return lists.get(workspace_id, [&] { return collection_list_text(db, workspace_id, expected); });
}

}  // namespace velmora::backend
