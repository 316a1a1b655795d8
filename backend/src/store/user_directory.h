// Accounts as the super-administrator's pages see them: a searchable list with each
// account's workspaces and last sign-in, and the usage counters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "store/users.h"

namespace velmora::backend::store {

struct DirectoryEntry {
  UserRow user;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> last_login_at;
  std::int64_t workspaces_count = 0;
};

// A page of the accounts whose name or address contains `search` literally (any
// letter case; "%" and "_" are plain characters), newest first. "" matches all.
std::vector<DirectoryEntry> find_users(Connection& db, std::string_view search, std::int64_t limit,
                                       std::int64_t offset);
std::int64_t count_found_users(Connection& db, std::string_view search);

struct UsageCounts {
  std::int64_t users = 0;
  std::int64_t verified_users = 0;
  std::int64_t signups_today = 0;  // since midnight UTC
  std::int64_t team_workspaces = 0;
  std::int64_t pending_invites = 0;  // neither accepted nor expired
  std::int64_t blocked_users = 0;
};

UsageCounts usage_counts(Connection& db, std::int64_t now);

}  // namespace velmora::backend::store
