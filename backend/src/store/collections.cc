/*
 * Reads and writes the rows of the collections table, each function preparing its own statement on
 * the caller's connection. Both row readers share one SELECT head and one mapper, so a column
 * added to one must be added to the other. The fork lookups follow `forked_from_id`, so they have
 * to run before the original is deleted.
 */
#include "store/collections.h"

namespace velmora::backend::store {

namespace {

// The LEFT JOIN keeps a collection whose last editor is unset or no longer a user; the name is
// then null. The trailing space lets a WHERE follow directly.
constexpr std::string_view kCollectionColumns =
    "SELECT c.id, c.workspace_id, c.name, c.description, c.auth, c.scripts, c.version, c.forked_from_id, u.name,"
    " c.updated_at FROM collections c LEFT JOIN users u ON u.id = c.updated_by ";

// The numbers are positions in kCollectionColumns; a column inserted in the middle shifts all that
// follow.
CollectionRow read_collection(const Statement& row) {
  return CollectionRow{row.int64(0),         row.int64(1),         row.text(2),  row.optional_text(3),
                       row.optional_text(4), row.optional_text(5), row.int64(6), row.optional_int64(7),
                       row.optional_text(8), row.int64(9)};
}

}  // namespace

std::optional<CollectionRow> find_collection(Connection& db, std::int64_t id) {
  auto stmt = db.prepare(std::string(kCollectionColumns) + "WHERE c.id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return read_collection(stmt);
}

std::vector<CollectionRow> collections_of_workspace(Connection& db, std::int64_t workspace_id) {
  auto stmt = db.prepare(std::string(kCollectionColumns) + "WHERE c.workspace_id = ? ORDER BY c.id");
  return stmt.bind_all(workspace_id).collect(read_collection);
}

std::int64_t insert_collection(Connection& db, const NewCollection& collection, std::int64_t user_id,
                               std::int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO collections (workspace_id, name, description, auth, scripts, version, forked_from_id,"
      " created_at, updated_at, updated_by) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?) RETURNING id");
  // `now` is bound twice, so a new collection starts with equal creation and update times.
  return stmt
      .bind_all(collection.workspace_id, collection.name, collection.description, collection.auth, collection.scripts,
                collection.forked_from_id, now, now, user_id)
      .run_for_id();
}

// Even a change with no field set raises the version and records the user and time.
bool update_collection(Connection& db, std::int64_t id, const CollectionChange& change,
                       std::optional<std::int64_t> expected_version, std::int64_t user_id, std::int64_t now) {
  // One fixed statement for every partial update: each column takes its new value only
  // when its flag is set, so a rename never touches the documentation, auth or scripts.
  auto stmt = db.prepare(
      "UPDATE collections SET name = coalesce(?, name),"
      " description = CASE WHEN ? = 1 THEN ? ELSE description END,"
      " auth = CASE WHEN ? = 1 THEN ? ELSE auth END,"
      " scripts = CASE WHEN ? = 1 THEN ? ELSE scripts END,"
      " version = version + 1, updated_at = ?, updated_by = ?"
      " WHERE id = ? AND (? = 0 OR version = ?)");
  // `flag` and `value` together tell three cases apart: an unset field binds 0 and null and keeps
  // the column, a set field with an inner nullopt binds 1 and null and clears it, and a text binds
  // 1 and the text.
  auto flag = [](const auto& field) { return field ? 1 : 0; };
  auto value = [](const std::optional<std::optional<std::string>>& field) {
    return field ? *field : std::optional<std::string>();
  };
  // The values must follow the question marks in order. The name needs no flag: null means "keep"
  // to coalesce, so a name cannot be cleared. Without an expected version, 0 and 0 are bound and
  // `? = 0` lets any version pass. With 4 expected, 1 and 4 are bound, so a row already at version
  // 5 is not matched and the result is false.
  stmt.bind_all(change.name, flag(change.description), value(change.description), flag(change.auth), value(change.auth),
                flag(change.scripts), value(change.scripts), now, user_id, id, expected_version ? 1 : 0,
                expected_version.value_or(0));
  return stmt.run() == 1;
}

void delete_collection(Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM collections WHERE id = ?").bind_all(id).run();
}

// DISTINCT lists a workspace once even when it holds several forks of the collection.
std::vector<std::int64_t> workspaces_with_forks_of_collection(Connection& db, std::int64_t collection_id) {
  return db.prepare("SELECT DISTINCT workspace_id FROM collections WHERE forked_from_id = ?")
      .bind_all(collection_id)
      .collect([](const Statement& row) { return row.int64(0); });
}

// Here `c` is an original in the given workspace and `f` a fork of it. A fork kept beside its
// original counts too, so the result can contain `workspace_id` itself.
std::vector<std::int64_t> workspaces_with_forks_of_workspace(Connection& db, std::int64_t workspace_id) {
  return db
      .prepare(
          "SELECT DISTINCT f.workspace_id FROM collections f JOIN collections c ON c.id = f.forked_from_id"
          " WHERE c.workspace_id = ?")
      .bind_all(workspace_id)
      .collect([](const Statement& row) { return row.int64(0); });
}

}  // namespace velmora::backend::store
