// Whole collection trees as one value, for the actions that copy, import, export,
// fork, pull or document a collection, and for senders that read a request's folders.
//
// Reading takes three queries however large the collection; items unreachable from
// the top (only a damaged tree has them) are left out. Writing adds every item and
// example in the caller's transaction, parents before children, each level in order.
// Callers check the depth of a tree they write (tree_depth, kMaxFolderDepth).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "store/collection_examples.h"
#include "store/collection_items.h"
#include "store/collections.h"

namespace velmora::backend::store {

struct TreeItem {
  ItemDetailRow detail;
  std::vector<ExampleRow> examples;
  std::vector<TreeItem> children;  // in their order
};

struct CollectionTree {
  CollectionRow collection;
  std::vector<TreeItem> items;  // the top level, in order
};

// An item to write, with everything below it.
struct NewTreeItem {
  std::string type;  // kFolderItem or kRequestItem
  std::string name;
  std::string method;
  std::optional<std::string> request;  // JSON text; none for folders
  std::optional<std::string> description;
  std::vector<NewExample> examples;
  std::vector<NewTreeItem> children;
  std::optional<std::int64_t> origin_id;  // set in a fork: the item it copies
};

std::optional<CollectionTree> read_collection_tree(Connection& db, std::int64_t collection_id);

// The item with everything below it, or nullopt when it is unknown.
std::optional<TreeItem> read_item_tree(Connection& db, std::int64_t item_id);

// The stored subtree as items to write again (a copy keeps names, requests,
// documentation and examples).
NewTreeItem copy_of(const TreeItem& item);

// The same copy for a fork: every item also names the item it was copied from.
NewTreeItem fork_of(const TreeItem& item);

// Folder levels of the deepest item: 1 for a list of requests, 0 for an empty list.
std::size_t tree_depth(const std::vector<NewTreeItem>& items);

// Adds the items under `parent_id` (the top level when none) after its present
// children; returns the ids of the given items.
std::vector<std::int64_t> insert_tree_items(Connection& db, std::int64_t collection_id,
                                            std::optional<std::int64_t> parent_id,
                                            const std::vector<NewTreeItem>& items, std::int64_t user_id,
                                            std::int64_t now);

// Adds the item at `sort_order` among its siblings (which move down one place), with
// everything below it; returns its id.
std::int64_t insert_tree_item_at(Connection& db, std::int64_t collection_id, std::optional<std::int64_t> parent_id,
                                 const NewTreeItem& item, std::int64_t sort_order, std::int64_t user_id,
                                 std::int64_t now);

// Adds the collection with its items; returns its id.
std::int64_t insert_collection_tree(Connection& db, const NewCollection& collection,
                                    const std::vector<NewTreeItem>& items, std::int64_t user_id, std::int64_t now);

// Deletes every item of the collection and writes these instead.
void replace_collection_items(Connection& db, std::int64_t collection_id, const std::vector<NewTreeItem>& items,
                              std::int64_t user_id, std::int64_t now);

}  // namespace velmora::backend::store
