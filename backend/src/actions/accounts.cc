// Accounts: auth_register, auth_verify_email, auth_resend_verification,
// auth_forgot_password, auth_reset_password.
//
// Resending and the forgotten-password request answer the same sentence whether or
// not the address has an account, so they cannot be used to find accounts.
#include <charconv>

#include "actions/handlers.h"
#include "actions/invite_joining.h"
#include "api/fields.h"
#include "api/session.h"
#include "captcha/captcha.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settings.h"
#include "mail/links.h"
#include "mail/outbox.h"
#include "security/passwords.h"
#include "security/rate_limiter.h"
#include "security/tokens.h"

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

struct UserRow {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  bool verified = false;
  bool blocked = false;
};

std::optional<UserRow> find_user(Connection& db, std::string_view email) {
  auto stmt = db.prepare("SELECT id, name, email, email_verified_at, blocked_at FROM users WHERE email = ?");
  stmt.bind_all(email);
  if (!stmt.step()) return std::nullopt;
  return UserRow{stmt.int64(0), stmt.text(1), stmt.text(2), !stmt.is_null(3), !stmt.is_null(4)};
}

std::optional<UserRow> find_user(Connection& db, std::int64_t id) {
  auto stmt = db.prepare("SELECT id, name, email, email_verified_at, blocked_at FROM users WHERE id = ?");
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return UserRow{stmt.int64(0), stmt.text(1), stmt.text(2), !stmt.is_null(3), !stmt.is_null(4)};
}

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
  std::string email = lower_ascii(trimmed(f.text("email")));
  if (!f.has_error("email") && (!is_email_shape(email) || email.size() > kMaxEmailLength)) {
    f.add("email", "Enter a valid email address.");
  }
  return email;
}

// The limits of the actions that send mail: per client, and per address asked for.
bool mail_allowed(ActionContext& ctx, const std::string& action, const std::string& email) {
  auto& limiter = ctx.services.limiter;
  return limiter.allow(action + ":" + ctx.client_ip, kMailsPerMinutePerClient, std::chrono::seconds(60)) &&
         limiter.allow(action + ":" + email, kMailsPerAddress, kMailAddressWindow);
}

void send_verification(ActionContext& ctx, const UserRow& user) {
  std::string token = random_token();
  auto now = now_seconds();
  auto expires = now + kVerificationLinkSeconds;
  ctx.db.prepare("INSERT INTO email_verifications (user_id, token_hash, expires_at, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(user.id, token_digest(token), expires, now)
      .run();
  std::string link = verification_link(ctx.services.settings.client_url, ctx.services.link_secret, user.id, token,
                                       expires, user.email);
  ctx.services.outbox.send({"verify-email", user.email, "Verify your email address",
                            "Hi " + user.name + ",\n\nConfirm your email address to activate your Velmora account:\n\n" +
                                link +
                                "\n\nThe link works for 24 hours. If you did not create an account, you can ignore "
                                "this message.\n"});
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
  std::string email = lower_ascii(trimmed(f.text("email")));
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

  if (!ctx.services.limiter.allow("register:" + ctx.client_ip, kRegistrationsPerMinute, std::chrono::seconds(60))) {
    return fail(ApiError::TooManyRequests);
  }
  if (!redeem_captcha_pass(ctx.db, captcha)) {
    return field_failure("turnstile_token", std::string(kCaptchaFailedMessage));
  }

  std::string password_hash = hash_password(password);
  Transaction tx(ctx.db);
  if (find_user(ctx.db, email)) {
    return field_failure("email", "An account with this email address already exists. Sign in instead.");
  }
  auto now = now_seconds();
  ctx.db.prepare("INSERT INTO users (name, email, password_hash, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(name, email, password_hash, now)
      .run();
  UserRow user{ctx.db.last_insert_id(), name, email, false, false};
  ctx.db.prepare("INSERT INTO workspaces (name, description, type, owner_id, created_at, updated_at)"
                 " VALUES ('Personal', NULL, 'personal', ?, ?, ?)")
      .bind_all(user.id, now, now)
      .run();
  ctx.db.prepare("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)")
      .bind_all(ctx.db.last_insert_id(), user.id, now)
      .run();
  send_verification(ctx, user);
  tx.commit();
  return Success{{{"email", email}}, "We sent a verification link to " + email + "."};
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
  auto user = find_user(ctx.db, *user_id);
  if (!user) return fail(ApiError::InvalidLink, std::string(kInvalidVerification));
  // Opening the same link again (a second click, a mail preview) is not an error.
  if (user->verified) return Success{nullptr, "Your email address is already verified. You can sign in."};
  if (*until <= now_seconds()) {
    return fail(ApiError::LinkExpired, "This verification link has expired. Request a new one below.");
  }
  auto row = ctx.db.prepare("SELECT 1 FROM email_verifications WHERE user_id = ? AND token_hash = ? AND expires_at > ?");
  row.bind_all(user->id, token_digest(hash), now_seconds());
  if (!row.step()) return fail(ApiError::InvalidLink, std::string(kInvalidVerification));

  auto now = now_seconds();
  ctx.db.prepare("UPDATE users SET email_verified_at = ? WHERE id = ?").bind_all(now, user->id).run();
  ctx.db.prepare("DELETE FROM email_verifications WHERE user_id = ?").bind_all(user->id).run();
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
  if (!mail_allowed(ctx, "resend", email)) return fail(ApiError::TooManyRequests);
  if (!redeem_captcha_pass(ctx.db, captcha)) {
    return field_failure("turnstile_token", std::string(kCaptchaFailedMessage));
  }

  Transaction tx(ctx.db);
  auto user = find_user(ctx.db, email);
  if (user && !user->verified && !user->blocked) send_verification(ctx, *user);
  tx.commit();
  return Success{nullptr, std::string(kResendMessage)};
}

Outcome auth_forgot_password(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string email = email_field(f);
  std::string captcha = captcha_field(f);
  if (!f.ok()) return f.failure();
  if (!mail_allowed(ctx, "forgot", email)) return fail(ApiError::TooManyRequests);
  if (!redeem_captcha_pass(ctx.db, captcha)) {
    return field_failure("turnstile_token", std::string(kCaptchaFailedMessage));
  }

  Transaction tx(ctx.db);
  if (auto user = find_user(ctx.db, email); user && !user->blocked) {
    std::string token = random_token();
    auto now = now_seconds();
    // One reset link at a time: a new request replaces the previous link.
    ctx.db.prepare("INSERT INTO password_resets (user_id, token_hash, expires_at, created_at) VALUES (?, ?, ?, ?)"
                   " ON CONFLICT(user_id) DO UPDATE SET token_hash = excluded.token_hash,"
                   " expires_at = excluded.expires_at, created_at = excluded.created_at")
        .bind_all(user->id, token_digest(token), now + kResetLinkSeconds, now)
        .run();
    ctx.services.outbox.send(
        {"reset-password", user->email, "Reset your Velmora password",
         "Hi " + user->name + ",\n\nSomeone asked to set a new password for your Velmora account. Open this link to "
         "choose one:\n\n" + reset_link(ctx.services.settings.client_url, token, user->email) +
             "\n\nThe link works for 60 minutes. If you did not ask for it, you can ignore this message; your "
             "password stays as it is.\n"});
  }
  tx.commit();
  return Success{nullptr, std::string(kForgotMessage)};
}

Outcome auth_reset_password(ActionContext& ctx) {
  Fields f(ctx.body);
  std::string email = lower_ascii(trimmed(f.text("email")));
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

  std::string password_hash = hash_password(password);
  Transaction tx(ctx.db);
  auto user = find_user(ctx.db, email);
  if (!user) return fail(ApiError::InvalidLink, std::string(kInvalidReset));
  auto row = ctx.db.prepare("SELECT token_hash, expires_at FROM password_resets WHERE user_id = ?");
  row.bind_all(user->id);
  if (!row.step() || !equal_in_constant_time(row.text(0), token_digest(token)) || row.int64(1) <= now_seconds()) {
    return fail(ApiError::InvalidLink, std::string(kInvalidReset));
  }
  ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").bind_all(password_hash, user->id).run();
  ctx.db.prepare("DELETE FROM password_resets WHERE user_id = ?").bind_all(user->id).run();
  // Whoever held the old password is signed out everywhere.
  close_all_sessions(ctx.db, user->id);
  tx.commit();
  return Success{nullptr, "Your password has been reset. You can sign in with it now."};
}

}  // namespace velmora::backend
