/*
 * Stores and reads the history rows of sends. append_history writes a row and hands back its id;
 * it trims nothing itself, so a caller that wants a cap calls trim_history afterwards. Paging and
 * trimming share one order, created_at and then id, both descending, which keeps rows of the same
 * timestamp in a fixed place. Both read paths take their leading columns from kEntryColumns and
 * decode them with read_entry.
 */
#include "store/history.h"

namespace velmora::backend::store {

namespace {

// An empty optional is bound as std::nullopt, while a present 0 is bound as the number 0, so the
// two stay distinct in the table.
void bind_number(Statement& stmt, int index, std::optional<std::int64_t> value) {
  if (value) {
    stmt.bind(index, *value);
  } else {
    stmt.bind(index, std::nullopt);
  }
}

// Reads by position: columns 0 to 6 must stay in the order of kEntryColumns, so change the two
// together.
HistoryEntryRow read_entry(const Statement& row) {
  return {row.int64(0),          row.text(1),           row.text(2), row.optional_text(3),
          row.optional_int64(4), row.optional_int64(5), row.int64(6)};
}

constexpr std::string_view kEntryColumns = "id, method, url, item_name, status, duration_ms, created_at";

}  // namespace

std::int64_t append_history(Connection& db, const NewHistoryEntry& entry, std::int64_t now) {
  auto stmt = db.prepare(
      "INSERT INTO history (workspace_id, user_id, item_id, item_name, environment_id, via, method, url, status,"
      " duration_ms, size, request, response_meta, response_body, error, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
  // The indexes follow the column list of the INSERT, 1 for workspace_id up to 16 for created_at;
  // a column added in the middle shifts every bind after it.
  stmt.bind(1, entry.workspace_id).bind(2, entry.user_id);
  bind_number(stmt, 3, entry.item_id);
  stmt.bind(4, entry.item_name);
  bind_number(stmt, 5, entry.environment_id);
  stmt.bind(6, entry.via).bind(7, entry.method).bind(8, entry.url);
  bind_number(stmt, 9, entry.status);
  bind_number(stmt, 10, entry.duration_ms);
  bind_number(stmt, 11, entry.size);
  stmt.bind(12, entry.request_json)
      .bind(13, entry.response_meta_json)
      .bind(14, entry.response_body)
      .bind(15, entry.error)
      .bind(16, now);
  return stmt.run_for_id();
}

std::vector<HistoryEntryRow> history_page(Connection& db, std::int64_t workspace_id, std::int64_t user_id,
                                          std::int64_t limit, std::int64_t offset) {
  auto stmt = db.prepare("SELECT " + std::string(kEntryColumns) +
                         " FROM history WHERE workspace_id = ? AND user_id = ?"
                         " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?");
  return stmt.bind_all(workspace_id, user_id, limit, offset).collect(read_entry);
}

std::int64_t history_count(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  auto stmt = db.prepare("SELECT count(*) FROM history WHERE workspace_id = ? AND user_id = ?");
  stmt.bind_all(workspace_id, user_id);
  return stmt.step() ? stmt.int64(0) : 0;
}

void trim_history(Connection& db, std::int64_t workspace_id, std::int64_t user_id, std::int64_t keep) {
  // The newest row that goes, then it and everything older, both along the owner's index.
  auto first_gone = db.prepare(
      "SELECT created_at, id FROM history WHERE workspace_id = ? AND user_id = ?"
      " ORDER BY created_at DESC, id DESC LIMIT 1 OFFSET ?");
  // The offset skips the rows to keep. With keep = 3 and five rows it lands on the fourth newest,
  // and the delete then takes the fourth and fifth; with keep = 0 it lands on the newest and all
  // go.
  first_gone.bind_all(workspace_id, user_id, keep);
  // No row at that offset means the user has at most `keep` rows, so nothing is deleted.
  if (!first_gone.step()) return;
  const std::int64_t created_at = first_gone.int64(0);
  const std::int64_t id = first_gone.int64(1);
  // Both key values are copied out before the reset, which ends the read before the same table is
  // changed.
  first_gone.reset();
  db.prepare(
        "DELETE FROM history WHERE workspace_id = ? AND user_id = ?"
        " AND (created_at < ? OR (created_at = ? AND id <= ?))")
      .bind_all(workspace_id, user_id, created_at, created_at, id)
      .run();
}

std::optional<HistoryDetailRow> find_history(Connection& db, std::int64_t id) {
  // The shared columns fill 0 to 6, so read_entry works here unchanged and the extra ones start at
  // 7.
  auto stmt = db.prepare("SELECT " + std::string(kEntryColumns) +
                         ", workspace_id, user_id, via, request, response_meta, response_body, error"
                         " FROM history WHERE id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return HistoryDetailRow{read_entry(stmt), stmt.int64(7),          stmt.int64(8),          stmt.text(9),
                          stmt.text(10),    stmt.optional_text(11), stmt.optional_text(12), stmt.optional_text(13)};
}

void clear_history(Connection& db, std::int64_t workspace_id, std::int64_t user_id) {
  db.prepare("DELETE FROM history WHERE workspace_id = ? AND user_id = ?").bind_all(workspace_id, user_id).run();
}

}  // namespace velmora::backend::store
