// The password_resets table: at most one open reset link per user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"

namespace velmora::backend::store {

struct PasswordReset {
  std::string token_hash;
  std::int64_t expires_at = 0;
};

// Stores the user's reset link, replacing the one they had.
void put_password_reset(Connection& db, std::int64_t user_id, std::string_view token_hash, std::int64_t expires_at,
                        std::int64_t now);

std::optional<PasswordReset> find_password_reset(Connection& db, std::int64_t user_id);

void delete_password_reset(Connection& db, std::int64_t user_id);

}  // namespace velmora::backend::store
