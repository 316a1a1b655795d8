// The collection_items table: the folders and saved requests of a collection.
//
// An item sits at the top of its collection (no parent) or in a folder of the same
// collection, at most kMaxFolderDepth folders deep. Siblings are ordered by
// `sort_order`, then id. A request's `request` is its JSON text exactly as the client
// sent it, `method` a copy of its method for the tree. Saves raise `version` by one;
// moves do not. Callers check that a parent is a folder of the collection and that a
// move makes no cycle (ancestor_folders) before they write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"
#include "db/database.h"

namespace velmora::backend::store {

inline constexpr std::string_view kFolderItem = "folder";
inline constexpr std::string_view kRequestItem = "request";

// An item as the tree lists it.
struct ItemRow {
  std::int64_t id = 0;
  std::int64_t collection_id = 0;
  std::optional<std::int64_t> parent_id;
  std::string type;  // kFolderItem or kRequestItem
  std::string name;
  std::string method;  // "" for folders
  std::int64_t sort_order = 0;
  std::int64_t version = 0;

  bool is_folder() const { return type == kFolderItem; }
};

// An item with everything its editor needs, and the workspace it belongs to.
struct ItemDetailRow {
  ItemRow item;
  std::int64_t workspace_id = 0;
  std::optional<std::string> request;  // JSON text; none for folders
  std::optional<std::string> description;
  std::optional<std::string> updated_by_name;
  std::int64_t updated_at = 0;
  // A fork's item: the item of the original it was copied from (which may be gone since).
  std::optional<std::int64_t> origin_id;
};

struct NewItem {
  std::int64_t collection_id = 0;
  std::optional<std::int64_t> parent_id;
  std::string_view type;
  std::string name;
  std::string method;
  std::optional<std::string> request;
  std::optional<std::string> description;
  std::optional<std::int64_t> origin_id;
};

// A partial update: only the fields that are set change; an inner nullopt clears the column.
struct ItemChange {
  std::optional<std::string> name;
  std::optional<std::string> request;  // with its method
  std::optional<std::string> method;
  std::optional<std::optional<std::string>> description;
};

// An item as the tree lists it, read in place: its texts point into the statement's
// row and hold only until the next step.
struct ItemView {
  std::int64_t id = 0;
  std::int64_t collection_id = 0;
  std::optional<std::int64_t> parent_id;
  std::string_view type;
  std::string_view name;
  std::string_view method;
  std::int64_t sort_order = 0;
  std::int64_t version = 0;
};

// Every item of the workspace's collections, one at a time, by collection, then parent,
// then place, without copying a row.
class WorkspaceItems {
 public:
  WorkspaceItems(Connection& db, std::int64_t workspace_id);
  // Steps to the next item; false after the last.
  bool next();
  const ItemView& item() const { return m_item; }

 private:
  Statement m_rows;
  ItemView m_item;
};

std::optional<ItemDetailRow> find_item(Connection& db, std::int64_t id);

// What a save checks before it writes, from one statement: the item's kind and workspace,
// and the user's role there (none for someone who is not a member).
struct ItemAccess {
  bool is_folder = false;
  std::int64_t workspace_id = 0;
  std::optional<Role> role;
};
std::optional<ItemAccess> item_access(Connection& db, std::int64_t id, std::int64_t user_id);

// Every item of the collection with its details, by parent, then place.
std::vector<ItemDetailRow> item_details_of_collection(Connection& db, std::int64_t collection_id);

// The folders above the item, from its parent up to the top of the collection (empty
// for a top-level item). Stops at a repeated id, so a damaged tree cannot loop.
std::vector<ItemRow> ancestor_folders(Connection& db, std::int64_t item_id);

// How many levels lie below the item: 0 for a request or an empty folder.
std::int64_t subtree_height(Connection& db, std::int64_t item_id);

// Adds the item last among its siblings at version 1; returns its id.
std::int64_t insert_item(Connection& db, const NewItem& item, std::int64_t user_id, std::int64_t now);

// Adds the item at `sort_order`, moving the siblings at or after it one place down.
std::int64_t insert_item_at(Connection& db, const NewItem& item, std::int64_t sort_order, std::int64_t user_id,
                            std::int64_t now);

// Applies the change and raises the version by one, checking and raising in one
// statement, and gives the item back as saved. With `expected_version` set, nothing
// changes unless the stored version is that one; nothing is given back then (a version
// conflict) or when the item is gone.
std::optional<ItemDetailRow> update_item(Connection& db, std::int64_t id, const ItemChange& change,
                                         std::optional<std::int64_t> expected_version, std::int64_t user_id,
                                         std::int64_t now);

// Puts the item at `position` (0-based, clamped to the end) among the children of
// `parent_id` in `collection_id`, renumbering those siblings; everything below a
// folder moves to the collection with it. The version stays.
void move_item(Connection& db, std::int64_t id, std::int64_t collection_id, std::optional<std::int64_t> parent_id,
               std::int64_t position);

// Deletes the item with everything below it and their examples.
void delete_item(Connection& db, std::int64_t id);

}  // namespace velmora::backend::store
