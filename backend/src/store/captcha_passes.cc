/*
 * Stores the digests of captcha passes with their expiry, and removes them in bulk once expired or
 * singly when taken.
 */
#include "store/captcha_passes.h"

namespace velmora::backend::store {

void insert_captcha_pass(Connection& db, std::string_view token_hash, std::int64_t expires_at) {
  db.prepare("INSERT INTO captcha_tokens (token_hash, expires_at) VALUES (?, ?)")
      .bind_all(token_hash, expires_at)
      .run();
}

void delete_expired_captcha_passes(Connection& db, std::int64_t now) {
  db.prepare("DELETE FROM captcha_tokens WHERE expires_at <= ?").bind_all(now).run();
}

// Check and removal are one statement, so a digest stored once yields true once. A pass with
// `expires_at` equal to `now` is already expired.
bool take_captcha_pass(Connection& db, std::string_view token_hash, std::int64_t now) {
  return db.prepare("DELETE FROM captcha_tokens WHERE token_hash = ? AND expires_at > ?")
             .bind_all(token_hash, now)
             .run() == 1;
}

}  // namespace velmora::backend::store
