/*
 * Keeps one password reset per user, as a token hash with an expiry. A new request overwrites the
 * old row in a single statement, so the earlier token's hash is gone at once.
 */
#include "store/password_resets.h"

namespace velmora::backend::store {

void put_password_reset(Connection& db, std::int64_t user_id, std::string_view token_hash, std::int64_t expires_at,
                        std::int64_t now) {
  db.prepare(
        "INSERT INTO password_resets (user_id, token_hash, expires_at, created_at) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (user_id) DO UPDATE SET token_hash = excluded.token_hash,"
        " expires_at = excluded.expires_at, created_at = excluded.created_at")
      .bind_all(user_id, token_hash, expires_at, now)
      .run();
}

// Returns expired resets too; comparing the token hash and `expires_at` is left to the caller.
std::optional<PasswordReset> find_password_reset(Connection& db, std::int64_t user_id) {
  auto stmt = db.prepare("SELECT token_hash, expires_at FROM password_resets WHERE user_id = ?");
  stmt.bind_all(user_id);
  if (!stmt.step()) return std::nullopt;
  return PasswordReset{stmt.text(0), stmt.int64(1)};
}

void delete_password_reset(Connection& db, std::int64_t user_id) {
  db.prepare("DELETE FROM password_resets WHERE user_id = ?").bind_all(user_id).run();
}

}  // namespace velmora::backend::store
