/*
 * Stores sign-in sessions under the digest of their token and turns a digest back into its user.
 * The caller hashes the token first, since digests are compared as given. Expired rows are
 * filtered out on reading and stay in the table until a delete names their digest or user.
 */
#include "store/sessions.h"

#include <string>

namespace velmora::backend::store {

void insert_session(Connection& db, std::int64_t user_id, std::string_view token_hash, std::int64_t now,
                    std::int64_t expires_at) {
  db.prepare("INSERT INTO sessions (user_id, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?)")
      .bind_all(user_id, token_hash, now, expires_at)
      .run();
}

std::optional<UserRow> session_user(Connection& db, std::string_view token_hash, std::int64_t now) {
  // The join tests expiry and blocking on each lookup, so a block shuts out existing sessions at
  // once. A session whose expires_at equals now is already over.
  auto stmt = db.prepare(std::string("SELECT ") + std::string(kUserColumns) +
                         " FROM sessions s JOIN users u ON u.id = s.user_id"
                         " WHERE s.token_hash = ? AND s.expires_at > ? AND u.blocked_at IS NULL");
  stmt.bind_all(token_hash, now);
  if (!stmt.step()) return std::nullopt;
  return read_user(stmt);
}

void delete_session(Connection& db, std::string_view token_hash) {
  db.prepare("DELETE FROM sessions WHERE token_hash = ?").bind_all(token_hash).run();
}

void delete_user_sessions(Connection& db, std::int64_t user_id) {
  db.prepare("DELETE FROM sessions WHERE user_id = ?").bind_all(user_id).run();
}

}  // namespace velmora::backend::store
