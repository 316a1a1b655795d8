/*
 * Stores the tree of folders and requests in a collection and keeps its order. An item points to
 * its parent, with a null parent at the top level, and siblings are ordered by `sort_order`, then
 * id. Inserts and moves therefore adjust siblings as well as the item itself, and a move also
 * carries the collection id down to everything below. insert_item_at() and move_item() run several
 * statements and open no transaction of their own. The recursive reads and walks are bounded, by
 * depth or by skipping repeated rows, so a cycle in the parents cannot keep them running.
 */
#include "store/collection_items.h"

#include <algorithm>

#include "core/limits.h"

namespace velmora::backend::store {

namespace {

constexpr std::string_view kItemColumns =
    "i.id, i.collection_id, i.parent_id, i.type, i.name, i.method, i.sort_order, i.version";

ItemRow read_item(const Statement& row) {
  return ItemRow{row.int64(0), row.int64(1), row.optional_int64(2), row.text(3),
                 row.text(4),  row.text(5),  row.int64(6),          row.int64(7)};
}

// Starts with the columns of kItemColumns in the same order, because read_detail() hands the row
// to read_item() first. The left join keeps an item whose last editor is unset or gone, with no
// name.
constexpr std::string_view kDetailSelect =
    "SELECT i.id, i.collection_id, i.parent_id, i.type, i.name, i.method, i.sort_order, i.version,"
    " c.workspace_id, i.request, i.description, u.name, i.updated_at, i.origin_id"
    " FROM collection_items i JOIN collections c ON c.id = i.collection_id LEFT JOIN users u ON u.id = i.updated_by";

ItemDetailRow read_detail(const Statement& row) {
  return ItemDetailRow{read_item(row),        row.int64(8),  row.optional_text(9),  row.optional_text(10),
                       row.optional_text(11), row.int64(12), row.optional_int64(13)};
}

// The ids of the children of `parent_id` (the top level when none), in their order.
std::vector<std::int64_t> sibling_ids(Connection& db, std::int64_t collection_id,
                                      std::optional<std::int64_t> parent_id) {
  // The top level needs a query of its own: `parent_id = NULL` matches no row in SQL, and without
  // the collection id it would span all collections. Below a folder the parent's id is enough.
  auto read = [](const Statement& row) { return row.int64(0); };
  if (!parent_id) {
    return db
        .prepare(
            "SELECT id FROM collection_items WHERE collection_id = ? AND parent_id IS NULL ORDER BY sort_order, id")
        .bind_all(collection_id)
        .collect(read);
  }
  return db.prepare("SELECT id FROM collection_items WHERE parent_id = ? ORDER BY sort_order, id")
      .bind_all(*parent_id)
      .collect(read);
}

// Siblings at 0, 1 and 4 give 5: gaps are not filled. With no siblings max() is null, so is null +
// 1, and coalesce turns it into 0.
std::int64_t next_sort_order(Connection& db, std::int64_t collection_id, std::optional<std::int64_t> parent_id) {
  auto stmt = parent_id ? db.prepare(
                              "SELECT coalesce(max(sort_order) + 1, 0) FROM collection_items"
                              " WHERE parent_id = ?")
                        : db.prepare(
                              "SELECT coalesce(max(sort_order) + 1, 0) FROM collection_items"
                              " WHERE collection_id = ? AND parent_id IS NULL");
  stmt.bind(1, parent_id ? *parent_id : collection_id);
  return stmt.step() ? stmt.int64(0) : 0;
}

std::int64_t insert_row(Connection& db, const NewItem& item, std::int64_t sort_order, std::int64_t user_id,
                        std::int64_t now) {
  return db
      .prepare(
          "INSERT INTO collection_items (collection_id, parent_id, type, name, method, sort_order, version, request,"
          " description, created_at, updated_at, updated_by, origin_id) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"
          " RETURNING id")
      .bind_all(item.collection_id, item.parent_id, item.type, item.name, item.method, sort_order, item.request,
                item.description, now, now, user_id, item.origin_id)
      .run_for_id();
}

}  // namespace

WorkspaceItems::WorkspaceItems(Connection& db, std::int64_t workspace_id)
    // Ordered by the collection's id rather than the item's copy of it, SQLite reads the
    // rows in that order along the indexes instead of sorting them.
    : m_rows(db.prepare("SELECT " + std::string(kItemColumns) +
                        " FROM collection_items i JOIN collections c ON c.id = i.collection_id"
                        " WHERE c.workspace_id = ? ORDER BY c.id, i.parent_id, i.sort_order, i.id")) {
  m_rows.bind_all(workspace_id);
}

// The item's texts are views into the current row, so they hold only until the next call; copy
// what must last longer.
bool WorkspaceItems::next() {
  if (!m_rows.step()) return false;
  m_item = {m_rows.int64(0),     m_rows.int64(1),     m_rows.optional_int64(2), m_rows.text_view(3),
            m_rows.text_view(4), m_rows.text_view(5), m_rows.int64(6),          m_rows.int64(7)};
  return true;
}

std::optional<ItemDetailRow> find_item(Connection& db, std::int64_t id) {
  auto stmt = db.prepare(std::string(kDetailSelect) + " WHERE i.id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return read_detail(stmt);
}

// Two kinds of absence: no result at all means no such item, while a result without a role means
// the user is not a member of its workspace. A role text that is not recognised counts as Viewer.
std::optional<ItemAccess> item_access(Connection& db, std::int64_t id, std::int64_t user_id) {
  auto stmt = db.prepare(
      "SELECT i.type, c.workspace_id, m.role FROM collection_items i JOIN collections c ON c.id = i.collection_id"
      " LEFT JOIN workspace_members m ON m.workspace_id = c.workspace_id AND m.user_id = ?"
      " WHERE i.id = ?");
  // The user's id is bound first because its placeholder, in the join, comes before the item's.
  stmt.bind_all(user_id, id);
  if (!stmt.step()) return std::nullopt;
  auto role = stmt.optional_text(2);
  return ItemAccess{stmt.text(0) == kFolderItem, stmt.int64(1),
                    role ? std::optional(role_from_text(*role).value_or(Role::Viewer)) : std::nullopt};
}

// SQLite sorts nulls first, so the top-level items come before those inside folders.
std::vector<ItemDetailRow> item_details_of_collection(Connection& db, std::int64_t collection_id) {
  auto stmt =
      db.prepare(std::string(kDetailSelect) + " WHERE i.collection_id = ? ORDER BY i.parent_id, i.sort_order, i.id");
  return stmt.bind_all(collection_id).collect(read_detail);
}

// Lists the nearest folder first and leaves out the item itself. A top-level item has a null
// parent, which matches no row, so its list is empty.
std::vector<ItemRow> ancestor_folders(Connection& db, std::int64_t item_id) {
  std::vector<ItemRow> folders;
  auto stmt = db.prepare("SELECT " + std::string(kItemColumns) +
                         " FROM collection_items i WHERE i.id = (SELECT parent_id FROM collection_items WHERE id = ?)");
  std::int64_t at = item_id;
  // One step per level; the depth cap bounds the walk even on a tree damaged by a cycle.
  while (folders.size() <= kMaxFolderDepth + 1) {
    stmt.reset().bind_all(at);
    if (!stmt.step()) break;
    auto folder = read_item(stmt);
    // With item 5 in folder 3, 3 in 8 and 8 back in 3, the walk collects 3 and 8, meets 3 again
    // and returns those two.
    for (const auto& seen : folders) {
      if (seen.id == folder.id) return folders;
    }
    at = folder.id;
    folders.push_back(std::move(folder));
  }
  return folders;
}

// Counts levels below the item: 0 for an item without children, 2 for a folder holding a folder
// that holds a request. The count stops at kMaxFolderDepth + 1, which is enough to show a subtree
// too deep and ends the recursion on a cycle, where UNION ALL alone would go on.
std::int64_t subtree_height(Connection& db, std::int64_t item_id) {
  auto stmt = db.prepare(
      "WITH RECURSIVE below(id, depth) AS (SELECT ?, 0 UNION ALL"
      " SELECT c.id, b.depth + 1 FROM collection_items c JOIN below b ON c.parent_id = b.id WHERE b.depth < ?)"
      " SELECT max(depth) FROM below");
  stmt.bind_all(item_id, static_cast<std::int64_t>(kMaxFolderDepth + 1));
  return stmt.step() ? stmt.int64(0) : 0;
}

std::int64_t insert_item(Connection& db, const NewItem& item, std::int64_t user_id, std::int64_t now) {
  return insert_row(db, item, next_sort_order(db, item.collection_id, item.parent_id), user_id, now);
}

std::int64_t insert_item_at(Connection& db, const NewItem& item, std::int64_t sort_order, std::int64_t user_id,
                            std::int64_t now) {
  auto shift = item.parent_id ? db.prepare(
                                    "UPDATE collection_items SET sort_order = sort_order + 1"
                                    " WHERE parent_id = ? AND sort_order >= ?")
                              : db.prepare(
                                    "UPDATE collection_items SET sort_order = sort_order + 1"
                                    " WHERE collection_id = ? AND parent_id IS NULL AND sort_order >= ?");
  // Makes room before the insert, so that the new row is not shifted too. Inserting at 1 among 0,
  // 1, 2 moves the last two to 2 and 3.
  shift.bind_all(item.parent_id ? *item.parent_id : item.collection_id, sort_order).run();
  return insert_row(db, item, sort_order, user_id, now);
}

std::optional<ItemDetailRow> update_item(Connection& db, std::int64_t id, const ItemChange& change,
                                         std::optional<std::int64_t> expected_version, std::int64_t user_id,
                                         std::int64_t now) {
  // One fixed statement for every partial update: a rename leaves the request and the
  // documentation exactly as they are. The row comes back as find_item reads it, from the
  // statement that wrote it.
  auto stmt = db.prepare(
      "UPDATE collection_items SET name = coalesce(?, name), request = coalesce(?, request),"
      " method = coalesce(?, method), description = CASE WHEN ? = 1 THEN ? ELSE description END,"
      " version = version + 1, updated_at = ?, updated_by = ?"
      " WHERE id = ? AND (? = 0 OR version = ?)"
      " RETURNING id, collection_id, parent_id, type, name, method, sort_order, version,"
      " (SELECT c.workspace_id FROM collections c WHERE c.id = collection_items.collection_id), request,"
      " description, (SELECT u.name FROM users u WHERE u.id = collection_items.updated_by), updated_at, origin_id");
  // A null name, request or method keeps the stored value. The description has a flag of its own,
  // because a null there can also be the value to store. Without an expected version the flag 0
  // switches that check off. With one, a row at version 3 accepts 3 and becomes 4, and a second
  // caller still expecting 3 changes nothing.
  stmt.bind_all(change.name, change.request, change.method, change.description ? 1 : 0,
                change.description ? *change.description : std::optional<std::string>(), now, user_id, id,
                expected_version ? 1 : 0, expected_version.value_or(0));
  // No row means either that the id is unknown or that the version has moved on; the caller must
  // find out which.
  if (!stmt.step()) return std::nullopt;
  // Read before run() takes the statement to its end, since the column values belong to the
  // current row. The RETURNING list must keep the column order of kDetailSelect.
  auto saved = read_detail(stmt);
  stmt.run();
  return saved;
}

// `position` counts from 0 among the new siblings without the moved item, and past the end means
// last. The new parent must not be the item or lie below it, as that would cut the branch off in a
// cycle. The siblings left behind keep their numbers, gap included.
void move_item(Connection& db, std::int64_t id, std::int64_t collection_id, std::optional<std::int64_t> parent_id,
               std::int64_t position) {
  db.prepare("UPDATE collection_items SET collection_id = ?, parent_id = ? WHERE id = ?")
      .bind_all(collection_id, parent_id, id)
      .run();
  // Everything below follows to the collection; UNION stops on a repeated row.
  db.prepare(
        "WITH RECURSIVE below(id) AS (SELECT id FROM collection_items WHERE parent_id = ? UNION"
        " SELECT c.id FROM collection_items c JOIN below b ON c.parent_id = b.id)"
        " UPDATE collection_items SET collection_id = ? WHERE id IN (SELECT id FROM below) AND collection_id <> ?")
      .bind_all(id, collection_id, collection_id)
      .run();

  // The row already has its new parent, so the list includes it and it is taken out before being
  // placed. Moving 9 to position 0 among 4, 7, 9 leaves 4, 7 and then gives 9, 4, 7; position 50
  // would be cut to 2.
  auto siblings = sibling_ids(db, collection_id, parent_id);
  std::erase(siblings, id);
  auto at = static_cast<std::size_t>(std::min<std::int64_t>(position, static_cast<std::int64_t>(siblings.size())));
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), id);
  // Numbers the siblings from 0 without gaps; the last condition spares a write for rows that
  // already have their number.
  auto renumber = db.prepare("UPDATE collection_items SET sort_order = ? WHERE id = ? AND sort_order <> ?");
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    auto order = static_cast<std::int64_t>(i);
    renumber.reset().bind_all(order, siblings[i], order).run();
  }
}

void delete_item(Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM collection_items WHERE id = ?").bind_all(id).run();
}

}  // namespace velmora::backend::store
