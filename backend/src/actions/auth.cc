// Sessions: auth_login, auth_me, auth_logout.
#include <chrono>

#include "actions/handlers.h"
#include "api/fields.h"
#include "api/session.h"
#include "base/ascii.h"
#include "captcha/captcha.h"
#include "core/limits.h"
#include "realtime/change_feed.h"
#include "security/passwords.h"
#include "security/rate_limiter.h"
#include "store/users.h"

namespace velmora::backend {

namespace {

Failure with_captcha_flag(Failure failure, bool captcha_required) {
  failure.captcha_required = captcha_required;
  return failure;
}

}  // namespace

Outcome auth_login(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string email = trimmed(f.text("email"));
  std::string password = f.text("password");
  auto captcha = f.optional_text("turnstile_token");
  if (!f.ok()) return f.failure();
  if (password.size() > kMaxPasswordLength) return fail(ApiError::InvalidCredentials);

  auto& limiter = ctx.services.limiter;
  if (!limiter.allow("login:" + ctx.client_ip, kSignInsPerMinute, std::chrono::seconds(60))) {
    return fail(ApiError::TooManyRequests);
  }

  std::string address_key = "login-failures:" + ascii_lower(email);
  std::string client_key = "login-failures-client:" + ctx.client_ip;
  auto needs_captcha = [&] {
    return limiter.count(address_key, kFailureWindow) >= kFailuresBeforeCaptcha ||
           limiter.count(client_key, kFailureWindow) >= kClientFailuresBeforeCaptcha;
  };
  if (needs_captcha() && !redeem_captcha_pass(ctx.db, captcha.value_or(""))) {
    return with_captcha_flag(fail(ApiError::CaptchaRequired), true);
  }

  auto account = store::find_account(ctx.db, email);
  bool matched = account ? password_matches(password, account->password_hash)
                         : (spend_password_check_time(password), false);
  if (!matched) {
    limiter.record(address_key, kFailureWindow);
    limiter.record(client_key, kFailureWindow);
    return with_captcha_flag(fail(ApiError::InvalidCredentials), needs_captcha());
  }
  // Only a caller who knows the password learns the account's state.
  const auto& user = account->user;
  if (user.blocked()) return fail(ApiError::AccountBlocked);
  if (!user.verified()) return fail(ApiError::EmailUnverified);

  limiter.forget(address_key);
  std::string token = open_session(ctx.db, user.id);
  return Success{{{"token", token}, {"user", user_json(user)}}, {}};
}

Outcome auth_me(ActionContext& ctx) { return Success{user_json(ctx.me()), {}}; }

Outcome auth_logout(ActionContext& ctx) {
  close_session(ctx.db, ctx.session_token);
  ctx.services.feed.session_ended(ctx.session_token);
  return Success{nullptr, "You are signed out."};
}

}  // namespace velmora::backend
