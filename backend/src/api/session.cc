#include "api/session.h"

#include <cctype>

#include "core/clock.h"
#include "security/tokens.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kUserColumns = "u.id, u.name, u.email, u.is_super_admin, u.email_verified_at";

Caller read_user(Statement& stmt) {
  Caller user;
  user.id = stmt.int64(0);
  user.name = stmt.text(1);
  user.email = stmt.text(2);
  user.is_super_admin = stmt.int64(3) != 0;
  user.email_verified_at = stmt.optional_int64(4);
  return user;
}

}  // namespace

std::optional<std::string> bearer_token(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer ";
  if (authorization.size() <= scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i]) return std::nullopt;
  }
  auto token = authorization.substr(scheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::optional<Caller> caller_for_token(Connection& db, std::string_view token) {
  auto stmt = db.prepare(std::string("SELECT ") + std::string(kUserColumns) +
                         " FROM sessions s JOIN users u ON u.id = s.user_id"
                         " WHERE s.token_hash = ? AND s.expires_at > ? AND u.blocked_at IS NULL");
  stmt.bind_all(token_digest(token), now_seconds());
  if (!stmt.step()) return std::nullopt;
  return read_user(stmt);
}

std::string open_session(Connection& db, std::int64_t user_id) {
  std::string token = random_token();
  auto now = now_seconds();
  db.prepare("INSERT INTO sessions (user_id, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?)")
      .bind_all(user_id, token_digest(token), now, now + kSessionLifetimeSeconds)
      .run();
  return token;
}

void close_session(Connection& db, std::string_view token) {
  db.prepare("DELETE FROM sessions WHERE token_hash = ?").bind_all(token_digest(token)).run();
}

void close_all_sessions(Connection& db, std::int64_t user_id) {
  db.prepare("DELETE FROM sessions WHERE user_id = ?").bind_all(user_id).run();
}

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

std::optional<Caller> load_user(Connection& db, std::int64_t user_id) {
  auto stmt = db.prepare(std::string("SELECT ") + std::string(kUserColumns) + " FROM users u WHERE u.id = ?");
  stmt.bind_all(user_id);
  if (!stmt.step()) return std::nullopt;
  return read_user(stmt);
}

}  // namespace velmora::backend
