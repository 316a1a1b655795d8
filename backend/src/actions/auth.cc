// Sessions: auth_login, auth_me, auth_logout.
//
// A sign-in counts against its client's and its address's limits and passes the
// captcha check before the password hash is checked; the check itself waits in the
// password gate, off the action slots (actions/waits.h), whose refusal is a 503.
// Signing out also ends the live channels the session had opened.
#include <chrono>
#include <functional>
#include <memory>

#include "actions/attempt_limits.h"
#include "actions/handlers.h"
#include "actions/waits.h"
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
  RateLimiter& limiter = ctx.services.limiter;

  std::string address_key = "login-failures:" + ascii_lower(email);
  std::string client_key = "login-failures-client:" + ctx.client_ip;
  auto needs_captcha = [&limiter, address_key, client_key] {
    return limiter.count(address_key, kFailureWindow) >= kFailuresBeforeCaptcha ||
           limiter.count(client_key, kFailureWindow) >= kClientFailuresBeforeCaptcha;
  };
  if (needs_captcha() && !redeem_captcha_pass(ctx.db, captcha.value_or(""))) {
    return with_captcha_flag(fail(ApiError::CaptchaRequired), true);
  }

  auto account = store::find_account(ctx.db, email);
  auto matched = std::make_shared<bool>(false);
  std::function<void()> check = [password] { spend_password_check_time(password); };
  if (account)
    check = [matched, password, hash = account->password_hash] { *matched = password_matches(password, hash); };
  return after_password_work(
      ctx, std::move(check),
      [matched, account, address_key, client_key, needs_captcha](ActionContext& next) -> Outcome {
        RateLimiter& limiter = next.services.limiter;
        if (!*matched) {
          limiter.record(address_key, kFailureWindow);
          limiter.record(client_key, kFailureWindow);
          return with_captcha_flag(fail(ApiError::InvalidCredentials), needs_captcha());
        }
        // Only a caller who knows the password learns the account's state.
        const auto& user = account->user;
        if (user.blocked()) return fail(ApiError::AccountBlocked);
        if (!user.verified()) return fail(ApiError::EmailUnverified);

        limiter.forget(address_key);
        store::record_login(next.db, user.id, now_seconds());
        std::string token = open_session(next.db, user.id);
        return Success{{{"token", token}, {"user", user_json(user)}}, {}};
      });
}

Outcome auth_me(ActionContext& ctx) { return Success{user_json(ctx.me()), {}}; }

Outcome auth_logout(ActionContext& ctx) {
  close_session(ctx.db, ctx.session_token);
  ctx.services.feed.session_ended(ctx.session_token);
  return Success{nullptr, "You are signed out."};
}

}  // namespace velmora::backend
