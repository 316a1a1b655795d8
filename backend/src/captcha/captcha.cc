#include "captcha/captcha.h"

#include "captcha/captcha_widget_js.h"
#include "core/clock.h"
#include "security/tokens.h"
#include "store/captcha_passes.h"

namespace velmora::backend {

std::string issue_captcha_pass(Connection& db) {
  std::string token = random_token();
  auto now = now_seconds();
  // Expired passes are dropped whenever a new one is made, which keeps the table small.
  store::delete_expired_captcha_passes(db, now);
  store::insert_captcha_pass(db, token_digest(token), now + kCaptchaLifetimeSeconds);
  return token;
}

bool redeem_captcha_pass(Connection& db, std::string_view token) {
  if (token.empty()) return false;
  return store::take_captcha_pass(db, token_digest(token), now_seconds());
}

std::string_view captcha_widget_script() { return kCaptchaWidgetJs; }

}  // namespace velmora::backend
