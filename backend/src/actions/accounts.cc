// Accounts: auth_register, auth_verify_email, auth_resend_verification,
// auth_forgot_password, auth_reset_password.
//
// Registration, resending and the forgotten-password request answer alike whether
// or not the address has an account, so they cannot be used to find accounts: what
// differs goes by mail to the address, where only its owner reads it. Every action
// here counts its attempts per client and per address (attempt_limits.h) before it
// touches the database, and hashes a password only after every cheaper check has
// passed, in the password gate (actions/waits.h), whose refusal is a 503.
#include <charconv>

#include "actions/attempt_limits.h"
#include "actions/handlers.h"
#include "actions/invite_joining.h"
#include "actions/waits.h"
#include "api/fields.h"
#include "api/session.h"
#include "base/ascii.h"
#include "captcha/captcha.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settings.h"
#include "mail/headers.h"
#include "mail/links.h"
#include "mail/outbox.h"
#include "realtime/change_feed.h"
#include "security/passwords.h"
#include "security/sign_in_guard.h"
#include "security/tokens.h"
#include "store/email_verifications.h"
#include "store/password_resets.h"
#include "store/users.h"
#include "store/workspaces.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kResendMessage =
    "If that address belongs to an account that still needs verifying, a new link is on its way.";
constexpr std::string_view kForgotMessage =
    "If an account uses that address, a link to set a new password is on its way.";
constexpr std::string_view kCaptchaFieldMessage = "Please complete the human check first.";
constexpr std::string_view kCaptchaFailedMessage = "The human check has expired. Please try again.";
constexpr std::string_view kInvalidVerification = "This verification link is not valid. Request a new one below.";
constexpr std::string_view kInvalidReset = "This reset link is not valid or has expired.";

// Reads the captcha field; records a field error when it is absent.
std::string captcha_field(Fields& f) {
  auto token = f.optional_text("turnstile_token");
  if (!f.has_error("turnstile_token") && (!token || token->empty())) {
    f.add("turnstile_token", std::string(kCaptchaFieldMessage));
  }
  return token.value_or("");
}

// Checks the address field of the mail-sending forms; returns it trimmed, lower case.
std::string email_field(Fields& f) {
  std::string email = ascii_lower(trimmed(f.text("email")));
  if (!f.has_error("email") && (!is_email_shape(email) || email.size() > kMaxEmailLength)) {
    f.add("email", "Enter a valid email address.");
  }
  return email;
}

constexpr AttemptLimits kMailLimits{kMailsPerMinutePerClient, kMailsPerAccount, Newcomers::Admitted};

void send_verification(ActionContext& ctx, const store::UserRow& user) {
  std::string token = random_token();
  auto now = now_seconds();
  auto expires = now + kVerificationLinkSeconds;
  store::insert_email_verification(ctx.db, user.id, token_digest(token), expires, now);
  std::string link = verification_link(ctx.services.settings.client_url, ctx.services.link_secret, user.id, token,
                                       expires, user.email);
  ctx.services.outbox.send({"verify-email", user.email, "Verify your email address",
                            "Hi " + one_line(user.name) +
                                ",\n\nConfirm your email address to activate your Velmora account:\n\n" + link +
                                "\n\nThe link works for 24 hours. If you did not create an account, you can ignore "
                                "this message.\n"});
}

// Tells the owner of an address that someone tried to sign up with it.
void send_account_exists(ActionContext& ctx, const store::UserRow& user) {
  const std::string& client = ctx.services.settings.client_url;
  ctx.services.outbox.send({"account-exists", user.email, "Someone tried to sign up with your address",
                            "Hi " + one_line(user.name) +
                                ",\n\nSomeone tried to create a Velmora account with this email address, which "
                                "already has one. If it was you, sign in:\n\n" +
                                sign_in_link(client, user.email) +
                                "\n\nIf you forgot your password, ask for a link to set a new one:\n\n" +
                                forgot_password_link(client) +
                                "\n\nIf it was not you, you can ignore this message; nothing about your account "
                                "has changed.\n"});
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Outcome auth_register(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string name = trimmed(f.text("name"));
  std::string email = ascii_lower(trimmed(f.text("email")));
  std::string password = f.text("password");
  std::string confirmation = f.text("password_confirmation");
  auto website = f.optional_text("website");
  std::string captcha = captcha_field(f);

  if (!f.has_error("name") && (name.empty() || character_count(name) > kMaxNameLength)) {
    f.add("name", "Enter your name (at most 100 characters).");
  }
  if (!f.has_error("email") && (!is_email_shape(email) || email.size() > kMaxEmailLength)) {
    f.add("email", "Enter a valid email address.");
  }
  if (!f.has_error("password") && (!is_strong_password(password) || password.size() > kMaxPasswordLength)) {
    f.add("password", "Use at least 8 characters with letters and numbers.");
  }
  if (!f.has_error("password_confirmation") && !f.has_error("password") && confirmation != password) {
    f.add("password_confirmation", "Passwords do not match.");
  }
  // The trap field is hidden from people; only programs fill it in.
  bool trapped = website && !website->empty();
  if (trapped) f.add("website", "This field must be left empty.");
  if (!f.ok()) {
    Failure failure = f.failure();
    if (trapped) failure.message = "We could not create your account.";
    return failure;
  }

  if (auto admitted = admit_attempt(ctx, "register",
                                    {kRegistrationsPerMinute, kRegistrationsPerAccount, Newcomers::Admitted}, email);
      !admitted) {
    return admitted.error();
  }
  if (!redeem_captcha_pass(ctx.db, captcha)) {
    return field_failure("turnstile_token", std::string(kCaptchaFailedMessage));
  }

  // The hash is made for a taken address too, so that both answers take as long.
  auto password_hash = std::make_shared<std::string>();
  return after_password_work(
      ctx, [password_hash, password] { *password_hash = hash_password(password); },
      [password_hash, name, email](ActionContext& next) -> Outcome {
        Transaction tx(next.db);
        // Looked up after the hash, so a registration that took the address meanwhile counts.
        if (auto taken = store::find_user_by_email(next.db, email)) {
          if (!taken->blocked()) send_account_exists(next, *taken);
        } else {
          auto now = now_seconds();
          store::UserRow user;
          user.id = store::insert_user(next.db, {name, email, *password_hash}, now);
          user.name = name;
          user.email = email;
          store::create_workspace(next.db, {"Personal", std::nullopt, store::kPersonalWorkspace, user.id}, now);
          send_verification(next, user);
        }
        tx.commit();
        return Success{{{"email", email}}, "We sent a verification link to " + email + "."};
      });
}

Outcome auth_verify_email(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string id = f.text("id");
  std::string hash = f.text("hash");
  std::string expires = f.text("expires");
  std::string signature = f.text("signature");
  if (!f.ok()) return f.failure();

  std::string expected = verification_signature(ctx.services.link_secret, id, hash, expires);
  auto user_id = parse_integer(id);
  auto until = parse_integer(expires);
  if (!equal_in_constant_time(expected, signature) || !user_id || !until) {
    return fail(ApiError::InvalidLink, std::string(kInvalidVerification));
  }

  Transaction tx(ctx.db);
  auto user = store::find_user(ctx.db, *user_id);
  if (!user) return fail(ApiError::InvalidLink, std::string(kInvalidVerification));
  // Opening the same link again (a second click, a mail preview) is not an error.
  if (user->verified()) return Success{nullptr, "Your email address is already verified. You can sign in."};
  if (*until <= now_seconds()) {
    return fail(ApiError::LinkExpired, "This verification link has expired. Request a new one below.");
  }
  if (!store::email_verification_open(ctx.db, user->id, token_digest(hash), now_seconds())) {
    return fail(ApiError::InvalidLink, std::string(kInvalidVerification));
  }

  auto now = now_seconds();
  store::mark_email_verified(ctx.db, user->id, now);
  store::delete_email_verifications(ctx.db, user->id);
  auto joined = join_invited_workspaces(ctx.db, user->id, user->email);
  tx.commit();
  announce_joined(ctx, joined, user->id, user->name);
  return Success{nullptr, "Your email address is verified. You can sign in now."};
}

Outcome auth_resend_verification(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string email = email_field(f);
  std::string captcha = captcha_field(f);
  if (!f.ok()) return f.failure();
  if (auto admitted = admit_attempt(ctx, "resend", kMailLimits, email); !admitted) return admitted.error();
  if (!redeem_captcha_pass(ctx.db, captcha)) {
    return field_failure("turnstile_token", std::string(kCaptchaFailedMessage));
  }

  Transaction tx(ctx.db);
  auto user = store::find_user_by_email(ctx.db, email);
  if (user && !user->verified() && !user->blocked()) send_verification(ctx, *user);
  tx.commit();
  return Success{nullptr, std::string(kResendMessage)};
}

Outcome auth_forgot_password(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string email = email_field(f);
  std::string captcha = captcha_field(f);
  if (!f.ok()) return f.failure();
  if (auto admitted = admit_attempt(ctx, "forgot", kMailLimits, email); !admitted) return admitted.error();
  if (!redeem_captcha_pass(ctx.db, captcha)) {
    return field_failure("turnstile_token", std::string(kCaptchaFailedMessage));
  }

  Transaction tx(ctx.db);
  if (auto user = store::find_user_by_email(ctx.db, email); user && !user->blocked()) {
    std::string token = random_token();
    auto now = now_seconds();
    // One reset link at a time: a new request replaces the previous link.
    store::put_password_reset(ctx.db, user->id, token_digest(token), now + kResetLinkSeconds, now);
    ctx.services.outbox.send(
        {"reset-password", user->email, "Reset your Velmora password",
         "Hi " + one_line(user->name) +
             ",\n\nSomeone asked to set a new password for your Velmora account. Open this link to "
             "choose one:\n\n" +
             reset_link(ctx.services.settings.client_url, token, user->email) +
             "\n\nThe link works for 60 minutes. If you did not ask for it, you can ignore this message; your "
             "password stays as it is.\n"});
  }
  tx.commit();
  return Success{nullptr, std::string(kForgotMessage)};
}

Outcome auth_reset_password(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string email = ascii_lower(trimmed(f.text("email")));
  std::string token = f.text("token");
  std::string password = f.text("password");
  std::string confirmation = f.text("password_confirmation");
  if (!f.has_error("password") && (!is_strong_password(password) || password.size() > kMaxPasswordLength)) {
    f.add("password", "Use at least 8 characters with letters and numbers.");
  }
  if (!f.has_error("password_confirmation") && !f.has_error("password") && confirmation != password) {
    f.add("password_confirmation", "Passwords do not match.");
  }
  if (!f.ok()) return f.failure();
  if (auto admitted = admit_client_attempt(ctx, "reset", kResetsPerMinute); !admitted) return admitted.error();

  // The link's user while its token is the current, unexpired one; checked before
  // the hash and again after it.
  auto link_user = [email, token](Connection& db) -> std::optional<store::UserRow> {
    auto user = store::find_user_by_email(db, email);
    if (!user) return std::nullopt;
    auto reset = store::find_password_reset(db, user->id);
    if (!reset || !equal_in_constant_time(reset->token_hash, token_digest(token)) ||
        reset->expires_at <= now_seconds()) {
      return std::nullopt;
    }
    return user;
  };
  if (!link_user(ctx.db)) {
    // Only links that are not valid count against the address: however many others
    // made up, the one mailed to its owner works.
    if (auto admitted = admit_account_attempt(ctx, "reset", email, kResetsPerAccount, Newcomers::Counted); !admitted) {
      return admitted.error();
    }
    return fail(ApiError::InvalidLink, std::string(kInvalidReset));
  }

  auto password_hash = std::make_shared<std::string>();
  return after_password_work(
      ctx, [password_hash, password] { *password_hash = hash_password(password); },
      [password_hash, link_user](ActionContext& next) -> Outcome {
        Transaction tx(next.db);
        // The link may have been used or replaced while the hash was made.
        auto user = link_user(next.db);
        if (!user) return fail(ApiError::InvalidLink, std::string(kInvalidReset));
        store::set_password_hash(next.db, user->id, *password_hash);
        store::delete_password_reset(next.db, user->id);
        // Whoever held the old password is signed out everywhere, live channels included.
        close_all_sessions(next.db, user->id);
        tx.commit();
        next.services.feed.user_sessions_ended(user->id);
        // Who opened the mailed link owns the address: their own sign-in failures go.
        SignInGuard(next.services.limiter).succeeded(user->email, next.client_ip);
        return Success{nullptr, "Your password has been reset. You can sign in with it now."};
      });
}

}  // namespace velmora::backend
