/*
 * Turns the flat item and example rows of a collection into nested values, and writes such values
 * back as rows. Reading loads the whole collection, groups item indexes by parent and examples by
 * item, then nests them downward from a starting index. Writing alternates between
 * insert_tree_items and insert_contents: an item's own row goes in first, because its new id is
 * what its examples and children are filed under. copy_of and fork_of join the two halves by
 * turning a tree that was read into one that can be written.
 */
#include "store/collection_trees.h"

#include <algorithm>
#include <unordered_map>

#include "core/limits.h"

namespace velmora::backend::store {

namespace {

// `children` holds positions in `items`, so `items` must keep its order once the index is filled.
struct Rows {
  std::vector<ItemDetailRow> items;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> children;  // parent id (0: top) -> indexes
  std::unordered_map<std::int64_t, std::vector<ExampleRow>> examples;   // item id -> examples
};

// Rows arrive in sibling order and are appended in that order, so each child list is already
// sorted. With item 7 at the top and 8 and 9 inside it, `children` becomes {0: [0], 7: [1, 2]}.
// Key 0 stands for "no parent", which needs every real item id to differ from 0.
Rows read_rows(Connection& db, std::int64_t collection_id) {
  Rows rows;
  rows.items = item_details_of_collection(db, collection_id);
  for (std::size_t i = 0; i < rows.items.size(); ++i) {
    rows.children[rows.items[i].item.parent_id.value_or(0)].push_back(i);
  }
  for (auto& example : examples_of_collection(db, collection_id)) {
    rows.examples[example.item_id].push_back(std::move(example));
  }
  return rows;
}

// Builds downward only, so rows caught in a parent cycle are never reached; the
// depth bound is a second guard.
TreeItem build(Rows& rows, std::size_t index, std::size_t depth) {
  TreeItem node{rows.items[index], {}, {}};
  auto id = node.detail.item.id;
  // Moves the examples out of `rows`, so one Rows yields an item's examples only the first time
  // that item is built.
  if (auto it = rows.examples.find(id); it != rows.examples.end()) node.examples = std::move(it->second);
  // The starting item has depth 1. A folder at depth kMaxFolderDepth still gets its children, and
  // those, one level deeper, are the last to be added.
  if (auto it = rows.children.find(id); it != rows.children.end() && depth <= kMaxFolderDepth) {
    for (auto child : it->second) node.children.push_back(build(rows, child, depth + 1));
  }
  return node;
}

// Fills NewItem by position, so the values must follow its field order. Its `type` is a view into
// `item.type`, so the result must not outlive `item`.
NewItem new_item(std::int64_t collection_id, std::optional<std::int64_t> parent_id, const NewTreeItem& item) {
  return NewItem{collection_id, parent_id,    item.type,        item.name,
                 item.method,   item.request, item.description, item.origin_id};
}

// The recursion ends at an item without children, since inserting an empty list does nothing.
void insert_contents(Connection& db, std::int64_t collection_id, std::int64_t id, const NewTreeItem& item,
                     std::int64_t user_id, std::int64_t now) {
  for (const auto& example : item.examples) insert_example(db, id, example, user_id, now);
  insert_tree_items(db, collection_id, id, item.children, user_id, now);
}

}  // namespace

std::optional<CollectionTree> read_collection_tree(Connection& db, std::int64_t collection_id) {
  auto collection = find_collection(db, collection_id);
  if (!collection) return std::nullopt;
  CollectionTree tree{std::move(*collection), {}};
  auto rows = read_rows(db, collection_id);
  // An empty collection has no entry for key 0 and gives a tree without items, not nullopt.
  if (auto it = rows.children.find(0); it != rows.children.end()) {
    for (auto index : it->second) tree.items.push_back(build(rows, index, 1));
  }
  return tree;
}

std::optional<TreeItem> read_item_tree(Connection& db, std::int64_t item_id) {
  auto item = find_item(db, item_id);
  if (!item) return std::nullopt;
  // The item is looked up first only to learn its collection; the rows of that whole collection
  // are then read, even for a single request.
  auto rows = read_rows(db, item->item.collection_id);
  auto at = std::find_if(rows.items.begin(), rows.items.end(),
                         [&](const ItemDetailRow& row) { return row.item.id == item_id; });
  // This may start anywhere in the tree, so if the item itself sits in a parent cycle, the depth
  // bound is what ends the recursion.
  return build(rows, static_cast<std::size_t>(at - rows.items.begin()), 1);
}

// Ids, versions and sort orders are dropped: the place in each vector carries the order, and
// `origin_id` stays unset.
NewTreeItem copy_of(const TreeItem& item) {
  const auto& detail = item.detail;
  NewTreeItem copy{detail.item.type, detail.item.name, detail.item.method, detail.request, detail.description, {}, {}};
  for (const auto& example : item.examples) {
    copy.examples.push_back({example.name, example.status, example.content_type, example.headers, example.body});
  }
  for (const auto& child : item.children) copy.children.push_back(copy_of(child));
  return copy;
}

NewTreeItem fork_of(const TreeItem& item) {
  NewTreeItem copy = copy_of(item);
  // copy_of has already filled in the whole subtree without origins, so the children are rebuilt
  // here to give each level its `origin_id`.
  copy.children.clear();
  copy.origin_id = item.detail.item.id;
  for (const auto& child : item.children) copy.children.push_back(fork_of(child));
  return copy;
}

std::size_t tree_depth(const std::vector<NewTreeItem>& items) {
  std::size_t deepest = 0;
  // A folder holding one request gives 1 + 1 = 2: the request counts 1 over its empty list, the
  // folder one more.
  for (const auto& item : items) deepest = std::max(deepest, 1 + tree_depth(item.children));
  return deepest;
}

std::vector<std::int64_t> insert_tree_items(Connection& db, std::int64_t collection_id,
                                            std::optional<std::int64_t> parent_id,
                                            const std::vector<NewTreeItem>& items, std::int64_t user_id,
                                            std::int64_t now) {
  std::vector<std::int64_t> ids;
  ids.reserve(items.size());
  for (const auto& item : items) {
    // insert_item appends after the present siblings, so going through the vector in order
    // reproduces its order.
    auto id = insert_item(db, new_item(collection_id, parent_id, item), user_id, now);
    insert_contents(db, collection_id, id, item, user_id, now);
    ids.push_back(id);
  }
  return ids;
}

std::int64_t insert_tree_item_at(Connection& db, std::int64_t collection_id, std::optional<std::int64_t> parent_id,
                                 const NewTreeItem& item, std::int64_t sort_order, std::int64_t user_id,
                                 std::int64_t now) {
  // Only this item needs a given place; its children go into a parent that is still empty and are
  // simply appended.
  auto id = insert_item_at(db, new_item(collection_id, parent_id, item), sort_order, user_id, now);
  insert_contents(db, collection_id, id, item, user_id, now);
  return id;
}

std::int64_t insert_collection_tree(Connection& db, const NewCollection& collection,
                                    const std::vector<NewTreeItem>& items, std::int64_t user_id, std::int64_t now) {
  auto id = insert_collection(db, collection, user_id, now);
  insert_tree_items(db, id, std::nullopt, items, user_id, now);
  return id;
}

void replace_collection_items(Connection& db, std::int64_t collection_id, const std::vector<NewTreeItem>& items,
                              std::int64_t user_id, std::int64_t now) {
  // The old rows must go first, or the new items would be placed after them. Items that look the
  // same still get new rows.
  db.prepare("DELETE FROM collection_items WHERE collection_id = ?").bind_all(collection_id).run();
  insert_tree_items(db, collection_id, std::nullopt, items, user_id, now);
}

}  // namespace velmora::backend::store
