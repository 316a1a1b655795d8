/*
 * Issues, resolves and ends bearer-token sessions. Tokens are passed to the store only as digests,
 * so opening, lookup and closing must all use the same token_digest() to meet on one row.
 */
#include "api/session.h"

#include "base/ascii.h"
#include "core/clock.h"
#include "security/tokens.h"
#include "store/sessions.h"

namespace velmora::backend {

std::optional<std::string> bearer_token(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer ";
  // The scheme matches in any letter case, and a header with nothing after "Bearer " is refused
  // here.
  if (authorization.size() <= scheme.size() || !equals_ignore_case(authorization.substr(0, scheme.size()), scheme)) {
    return std::nullopt;
  }
  auto token = authorization.substr(scheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  // Empty when only spaces followed the scheme.
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<Caller> caller_for_token(Connection& db, std::string_view token) {
  return store::session_user(db, token_digest(token), now_seconds());
}

std::string open_session(Connection& db, std::int64_t user_id) {
  std::string token = random_token();
  // Read once, so the expiry is exactly 2,592,000 seconds (30 days) after the start.
  auto now = now_seconds();
  store::insert_session(db, user_id, token_digest(token), now, now + kSessionLifetimeSeconds);
  return token;
}

void close_session(Connection& db, std::string_view token) { store::delete_session(db, token_digest(token)); }

void close_all_sessions(Connection& db, std::int64_t user_id) { store::delete_user_sessions(db, user_id); }

// An unverified address is sent as an explicit null, so the key is present either way.
nlohmann::json user_json(const Caller& user) {
  return {
      {"id", user.id},
      {"name", user.name},
      {"email", user.email},
      {"is_super_admin", user.is_super_admin},
      {"email_verified_at",
       user.email_verified_at ? nlohmann::json(iso_time(*user.email_verified_at)) : nlohmann::json(nullptr)},
  };
}

}  // namespace velmora::backend
