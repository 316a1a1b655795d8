// Sessions: auth_login, auth_me, auth_logout.
//
// A sign-in passes the sign-in guard (security/sign_in_guard.h: limits per client
// and per account, and when the captcha is needed) and the captcha check before the
// password hash is checked; the check itself waits in the password gate, off the
// action slots (actions/waits.h), whose refusal is a 503.
// Signing out also ends the live channels the session had opened.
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
#include "security/sign_in_guard.h"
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
  std::string email = ascii_lower(trimmed(f.text("email")));
  std::string password = f.text("password");
  auto captcha = f.optional_text("turnstile_token");
  if (!f.ok()) return f.failure();
  if (password.size() > kMaxPasswordLength) return fail(ApiError::InvalidCredentials);

  SignInGuard guard(ctx.services.limiter);
  const std::string client = ctx.client_ip;
  auto verdict = guard.admit(email, client);
  if (verdict.gate == SignInGuard::Gate::Refused) return too_many_attempts(verdict.wait);
  if (verdict.gate == SignInGuard::Gate::NeedsCaptcha && !redeem_captcha_pass(ctx.db, captcha.value_or(""))) {
    guard.not_checked(email, client);
    return with_captcha_flag(fail(ApiError::CaptchaRequired), true);
  }

  auto account = store::find_account(ctx.db, email);
  auto matched = std::make_shared<bool>(false);
  std::function<void()> check = [password] { spend_password_check_time(password); };
  if (account)
    check = [matched, password, hash = account->password_hash] { *matched = password_matches(password, hash); };
  return after_password_work(
      ctx, std::move(check),
      [matched, account, email, client](ActionContext& next) -> Outcome {
        SignInGuard guard(next.services.limiter);
        if (!*matched) {
          guard.failed(client);
          return with_captcha_flag(fail(ApiError::InvalidCredentials), guard.needs_captcha(email, client));
        }
        guard.succeeded(email, client);
        // Only a caller who knows the password learns the account's state.
        const auto& user = account->user;
        if (user.blocked()) return fail(ApiError::AccountBlocked);
        if (!user.verified()) return fail(ApiError::EmailUnverified);

        store::record_login(next.db, user.id, now_seconds());
        std::string token = open_session(next.db, user.id);
        return Success{{{"token", token}, {"user", user_json(user)}}, {}};
      },
      [&limiter = ctx.services.limiter, email, client] { SignInGuard(limiter).not_checked(email, client); });
}

Outcome auth_me(ActionContext& ctx) { return Success{user_json(ctx.me()), {}}; }

Outcome auth_logout(ActionContext& ctx) {
  close_session(ctx.db, ctx.session_token);
  ctx.services.feed.session_ended(ctx.session_token);
  return Success{nullptr, "You are signed out."};
}

}  // namespace velmora::backend
