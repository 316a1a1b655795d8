/*
 * Searches the accounts page by page and gathers the usage counters. The search text becomes an
 * escaped LIKE pattern, and the list and its total share one WHERE clause so that the total fits
 * the pages. The counters are separate queries run one after another on the caller's connection.
 */
#include "store/user_directory.h"

namespace velmora::backend::store {

namespace {

// A LIKE pattern that finds `search` anywhere, its wildcards and the escape
// character taken literally (the statements say ESCAPE '\').
std::string contains_pattern(std::string_view search) {
  std::string pattern = "%";
  for (char c : search) {
    // A search for 50%_a becomes %50\%\_a%, so only the outer two percent signs act as wildcards.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

// Has two placeholders, for name and address; callers bind the same pattern to both. It relies on
// the alias u.
constexpr std::string_view kMatches =
    " WHERE lower(u.name) LIKE lower(?) ESCAPE '\\' OR lower(u.email) LIKE lower(?) ESCAPE '\\'";

std::int64_t count(Connection& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  stmt.step();
  return stmt.int64(0);
}

}  // namespace

std::vector<DirectoryEntry> find_users(Connection& db, std::string_view search, std::int64_t limit,
                                       std::int64_t offset) {
  auto pattern = contains_pattern(search);
  // The id settles equal creation times, without which a row could show up on two pages or on
  // none.
  auto stmt = db.prepare(std::string("SELECT ") + std::string(kUserColumns) +
                         ", u.created_at, u.last_login_at,"
                         " (SELECT count(*) FROM workspace_members m WHERE m.user_id = u.id)"
                         " FROM users u" +
                         std::string(kMatches) + " ORDER BY u.created_at DESC, u.id DESC LIMIT ? OFFSET ?");
  stmt.bind_all(pattern, pattern, limit, offset);
  return stmt.collect([](const Statement& row) {
    // kUserColumns fills columns 0 to 5, so the extra ones start at 6. A column added there shifts
    // these three indexes.
    return DirectoryEntry{read_user(row), row.int64(6), row.optional_int64(7), row.int64(8)};
  });
}

std::int64_t count_found_users(Connection& db, std::string_view search) {
  auto pattern = contains_pattern(search);
  auto stmt = db.prepare(std::string("SELECT count(*) FROM users u") + std::string(kMatches));
  stmt.bind_all(pattern, pattern);
  stmt.step();
  return stmt.int64(0);
}

UsageCounts usage_counts(Connection& db, std::int64_t now) {
  // Unix days are 86400 seconds long, so the remainder is the time since midnight: 90000 - 3600 =
  // 86400.
  std::int64_t midnight = now - now % 86400;
  UsageCounts counts;
  counts.users = count(db, "SELECT count(*) FROM users");
  counts.verified_users = count(db, "SELECT count(*) FROM users WHERE email_verified_at IS NOT NULL");
  counts.blocked_users = count(db, "SELECT count(*) FROM users WHERE blocked_at IS NOT NULL");
  counts.team_workspaces = count(db, "SELECT count(*) FROM workspaces WHERE type = 'team'");

  auto signups = db.prepare("SELECT count(*) FROM users WHERE created_at >= ?");
  signups.bind_all(midnight).step();
  counts.signups_today = signups.int64(0);
  // An invite past its expiry can still have the status pending, hence the check on time as well.
  auto invites = db.prepare("SELECT count(*) FROM workspace_invites WHERE status = 'pending' AND expires_at > ?");
  invites.bind_all(now).step();
  counts.pending_invites = invites.int64(0);
  return counts;
}

}  // namespace velmora::backend::store
