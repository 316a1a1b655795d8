#include "captcha/captcha.h"

#include "captcha/captcha_widget_js.h"
#include "core/clock.h"
#include "security/tokens.h"

namespace velmora::backend {

std::string issue_captcha_pass(Connection& db) {
  std::string token = random_token();
  auto now = now_seconds();
  // Expired passes are dropped whenever a new one is made, which keeps the table small.
  db.prepare("DELETE FROM captcha_tokens WHERE expires_at <= ?").bind_all(now).run();
  db.prepare("INSERT INTO captcha_tokens (token_hash, expires_at) VALUES (?, ?)")
      .bind_all(token_digest(token), now + kCaptchaLifetimeSeconds)
      .run();
  return token;
}

bool redeem_captcha_pass(Connection& db, std::string_view token) {
  if (token.empty()) return false;
  db.prepare("DELETE FROM captcha_tokens WHERE token_hash = ? AND expires_at > ?")
      .bind_all(token_digest(token), now_seconds())
      .run();
  return db.changes() == 1;
}

std::string_view captcha_widget_script() { return kCaptchaWidgetJs; }

}  // namespace velmora::backend
