/*
 * Reads and writes the saved examples of request items. The three queries share kExampleColumns
 * and read_example(), so a row has the same shape whether it is fetched by item, by collection or
 * by id. An example stores just its item's id; its collection and workspace are reached by joining
 * through collection_items and collections.
 */
#include "store/collection_examples.h"

namespace velmora::backend::store {

namespace {

constexpr std::string_view kExampleColumns = "e.id, e.item_id, e.name, e.status, e.content_type, e.headers, e.body";

// Reads by position, so the indexes must follow the order of kExampleColumns; a new column there
// also shifts the workspace id that find_example() reads after them.
ExampleRow read_example(const Statement& row) {
  return ExampleRow{row.int64(0), row.int64(1), row.text(2), row.optional_int64(3),
                    row.text(4),  row.text(5),  row.text(6)};
}

}  // namespace

std::vector<ExampleRow> examples_of_item(Connection& db, std::int64_t item_id) {
  auto stmt = db.prepare("SELECT " + std::string(kExampleColumns) +
                         " FROM collection_examples e WHERE e.item_id = ? ORDER BY e.id");
  return stmt.bind_all(item_id).collect(read_example);
}

std::vector<ExampleRow> examples_of_collection(Connection& db, std::int64_t collection_id) {
  auto stmt = db.prepare("SELECT " + std::string(kExampleColumns) +
                         " FROM collection_examples e JOIN collection_items i ON i.id = e.item_id"
                         " WHERE i.collection_id = ? ORDER BY e.item_id, e.id");
  return stmt.bind_all(collection_id).collect(read_example);
}

// The inner joins mean an example is found only together with its item and collection. The
// workspace id is column 7, right behind the seven example columns 0 to 6.
std::optional<ExampleOwner> find_example(Connection& db, std::int64_t id) {
  auto stmt = db.prepare("SELECT " + std::string(kExampleColumns) +
                         ", c.workspace_id FROM collection_examples e JOIN collection_items i ON i.id = e.item_id"
                         " JOIN collections c ON c.id = i.collection_id WHERE e.id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return ExampleOwner{read_example(stmt), stmt.int64(7)};
}

std::int64_t insert_example(Connection& db, std::int64_t item_id, const NewExample& example, std::int64_t user_id,
                            std::int64_t now) {
  return db
      .prepare(
          "INSERT INTO collection_examples (item_id, name, status, content_type, headers, body, created_by, created_at)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id")
      .bind_all(item_id, example.name, example.status, example.content_type, example.headers, example.body, user_id,
                now)
      .run_for_id();
}

void delete_example(Connection& db, std::int64_t id) {
  db.prepare("DELETE FROM collection_examples WHERE id = ?").bind_all(id).run();
}

}  // namespace velmora::backend::store
