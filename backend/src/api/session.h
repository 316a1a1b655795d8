// Bearer-token sessions: opening, resolving and closing them.
//
// A session token is shown to the client once, at sign-in; the database keeps only
// its SHA-256 digest. A token resolves to its user while it is unexpired and the
// user is not blocked; anything else counts as a bad token (401).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "api/action.h"
#include "db/database.h"

namespace velmora::backend {

// Sessions last this long from sign-in.
inline constexpr std::int64_t kSessionLifetimeSeconds = 30LL * 24 * 3600;

// The token of an "Authorization: Bearer <token>" header, or nullopt.
std::optional<std::string> bearer_token(std::string_view authorization);

// The user a token belongs to, or nullopt for a missing, unknown, expired or blocked one.
std::optional<Caller> caller_for_token(Connection& db, std::string_view token);

// Opens a session for the user and returns its token.
std::string open_session(Connection& db, std::int64_t user_id);

// Ends the session of this token (no effect when it is unknown).
void close_session(Connection& db, std::string_view token);

// Ends every session of the user (after a password reset or a block).
void close_all_sessions(Connection& db, std::int64_t user_id);

// The user record the client keeps: id, name, email, is_super_admin, email_verified_at.
nlohmann::json user_json(const Caller& user);

}  // namespace velmora::backend
