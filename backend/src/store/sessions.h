// The sessions table: one row per signed-in client, named by its token's digest.
//
// Only digests are stored (security/tokens.h makes them); the tokens themselves are
// shown to the client once and never kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/database.h"
#include "store/users.h"

namespace velmora::backend::store {

void insert_session(Connection& db, std::int64_t user_id, std::string_view token_hash, std::int64_t now,
                    std::int64_t expires_at);

// The user of an unexpired session of an account that is not blocked, or nullopt.
std::optional<UserRow> session_user(Connection& db, std::string_view token_hash, std::int64_t now);

void delete_session(Connection& db, std::string_view token_hash);
void delete_user_sessions(Connection& db, std::int64_t user_id);

}  // namespace velmora::backend::store
