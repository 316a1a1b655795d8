/*
 * Stores, checks and deletes the digests of verification links per user; the check only reads, so
 * using a link must be followed by delete_email_verifications, which closes all of that user's
 * links at once.
 */
#include "store/email_verifications.h"

namespace velmora::backend::store {

void insert_email_verification(Connection& db, std::int64_t user_id, std::string_view token_hash,
                               std::int64_t expires_at, std::int64_t now) {
  db.prepare("INSERT INTO email_verifications (user_id, token_hash, expires_at, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(user_id, token_hash, expires_at, now)
      .run();
}

bool email_verification_open(Connection& db, std::int64_t user_id, std::string_view token_hash, std::int64_t now) {
  // The comparison is strict: a link with `expires_at` 100 is open at 99 and closed at 100.
  auto stmt = db.prepare("SELECT 1 FROM email_verifications WHERE user_id = ? AND token_hash = ? AND expires_at > ?");
  stmt.bind_all(user_id, token_hash, now);
  return stmt.step();
}

void delete_email_verifications(Connection& db, std::int64_t user_id) {
  db.prepare("DELETE FROM email_verifications WHERE user_id = ?").bind_all(user_id).run();
}

}  // namespace velmora::backend::store
