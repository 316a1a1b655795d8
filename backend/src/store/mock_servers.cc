/*
 * Keeps the mock server row of a collection. The token is stored in two forms made from the same
 * text at creation: a digest for finding the mock and a sealed copy that mock_token opens again.
 * Later updates touch only the settings or the call counters, so a mock keeps its token until it
 * is deleted.
 */
#include "store/mock_servers.h"

#include "security/tokens.h"

namespace velmora::backend::store {

namespace {

// read_mock reads these columns by position, so their order must match it; both finders only add a
// WHERE.
constexpr std::string_view kSelect = "SELECT collection_id, enabled, delay_ms, calls, last_called_at FROM mock_servers";

MockRow read_mock(const Statement& row) {
  return MockRow{row.int64(0), row.int64(1) != 0, row.int64(2), row.int64(3), row.optional_int64(4)};
}

}  // namespace

std::optional<MockRow> find_mock(Connection& db, std::int64_t collection_id) {
  auto stmt = db.prepare(std::string(kSelect) + " WHERE collection_id = ?");
  stmt.bind_all(collection_id);
  if (!stmt.step()) return std::nullopt;
  return read_mock(stmt);
}

// Takes the digest, not the token, and returns disabled mocks as well; the caller reads `enabled`.
std::optional<MockRow> find_mock_by_digest(Connection& db, std::string_view token_digest) {
  auto stmt = db.prepare(std::string(kSelect) + " WHERE token_digest = ?");
  stmt.bind_all(token_digest);
  if (!stmt.step()) return std::nullopt;
  return read_mock(stmt);
}

// An empty string means either that the collection has no mock or that the sealed text could not
// be opened.
std::string mock_token(Connection& db, const SecretBox& box, std::int64_t collection_id) {
  auto stmt = db.prepare("SELECT token_sealed FROM mock_servers WHERE collection_id = ?");
  stmt.bind_all(collection_id);
  if (!stmt.step()) return {};
  return box.open(stmt.text(0)).value_or("");
}

void create_mock(Connection& db, const SecretBox& box, std::int64_t collection_id, std::string_view token, bool enabled,
                 std::int64_t delay_ms, std::int64_t now) {
  db.prepare(
        "INSERT INTO mock_servers (collection_id, token_digest, token_sealed, enabled, delay_ms, calls, created_at)"
        " VALUES (?, ?, ?, ?, ?, 0, ?)")
      .bind_all(collection_id, token_digest(token), box.seal(std::string(token)), enabled ? 1 : 0, delay_ms, now)
      .run();
}

void update_mock(Connection& db, std::int64_t collection_id, bool enabled, std::int64_t delay_ms) {
  db.prepare("UPDATE mock_servers SET enabled = ?, delay_ms = ? WHERE collection_id = ?")
      .bind_all(enabled ? 1 : 0, delay_ms, collection_id)
      .run();
}

void delete_mock(Connection& db, std::int64_t collection_id) {
  db.prepare("DELETE FROM mock_servers WHERE collection_id = ?").bind_all(collection_id).run();
}

// The addition happens inside the UPDATE, so calls counted close together do not overwrite each
// other's total, as a read followed by a write could.
void count_mock_call(Connection& db, std::int64_t collection_id, std::int64_t now) {
  db.prepare("UPDATE mock_servers SET calls = calls + 1, last_called_at = ? WHERE collection_id = ?")
      .bind_all(now, collection_id)
      .run();
}

}  // namespace velmora::backend::store
