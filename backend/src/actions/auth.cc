// Sessions: auth_login, auth_me, auth_logout.
//
// A sign-in counts against its client's and its address's limits and passes the
// captcha check before the password hash is checked; the check itself goes through
// the hashing gate (security/passwords.h), whose refusal is a 429. Signing out also
// ends the live channels the session had opened.
#include <chrono>

#include "actions/attempt_limits.h"
#include "actions/handlers.h"
#include "api/fields.h"
#include "api/session.h"
#include "base/ascii.h"
#include "captcha/captcha.h"
#include "core/clock.h"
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

  if (!attempt_allowed(ctx, "login", {kSignInsPerMinute, kSignInsPerAccount}, ascii_lower(email))) {
    return fail(ApiError::TooManyRequests);
  }
  auto& limiter = ctx.services.limiter;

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
  std::optional<bool> checked = account ? password_matches(password, account->password_hash)
                                        : (spend_password_check_time(password) ? std::optional(false) : std::nullopt);
  if (!checked) return fail(ApiError::TooManyRequests);
  if (!*checked) {
    limiter.record(address_key, kFailureWindow);
    limiter.record(client_key, kFailureWindow);
    return with_captcha_flag(fail(ApiError::InvalidCredentials), needs_captcha());
  }
  // Only a caller who knows the password learns the account's state.
  const auto& user = account->user;
  if (user.blocked()) return fail(ApiError::AccountBlocked);
  if (!user.verified()) return fail(ApiError::EmailUnverified);

  limiter.forget(address_key);
  store::record_login(ctx.db, user.id, now_seconds());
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
