/*
 * Reads and changes accounts, with reads of whole users built on one column list and one row
 * reader. kUserColumns fixes the order that read_user relies on, so the two must change together.
 * Lookups give nullopt when no row matches, while the updates return nothing and leave an unknown
 * id unreported.
 */
#include "store/users.h"

namespace velmora::backend::store {

namespace {

// The condition is pasted into the SQL, so it must be fixed text with placeholders for values, and
// name columns through the alias u.
std::string select_users(std::string_view where) {
  return std::string("SELECT ") + std::string(kUserColumns) + " FROM users u WHERE " + std::string(where);
}

}  // namespace

// Columns are read by position. With first = 2 the id comes from column 2 and blocked_at from
// column 7, which lets a join put its own columns in front.
UserRow read_user(const Statement& stmt, int first) {
  UserRow user;
  user.id = stmt.int64(first);
  user.name = stmt.text(first + 1);
  user.email = stmt.text(first + 2);
  user.is_super_admin = stmt.int64(first + 3) != 0;
  user.email_verified_at = stmt.optional_int64(first + 4);
  user.blocked_at = stmt.optional_int64(first + 5);
  return user;
}

std::optional<UserRow> find_user(Connection& db, std::int64_t id) {
  auto stmt = db.prepare(select_users("u.id = ?"));
  stmt.bind_all(id);
  if (!stmt.step()) return std::nullopt;
  return read_user(stmt);
}

std::optional<UserRow> find_user_by_email(Connection& db, std::string_view email) {
  // Only the argument is lower-cased. The column is compared as stored, so an address saved with
  // capitals would never be found.
  auto stmt = db.prepare(select_users("u.email = lower(?)"));
  stmt.bind_all(email);
  if (!stmt.step()) return std::nullopt;
  return read_user(stmt);
}

std::optional<Account> find_account(Connection& db, std::string_view email) {
  auto stmt = db.prepare(std::string("SELECT ") + std::string(kUserColumns) +
                         ", u.password_hash FROM users u WHERE u.email = lower(?)");
  stmt.bind_all(email);
  if (!stmt.step()) return std::nullopt;
  // The hash stands right after the six user columns, at index 6.
  return Account{read_user(stmt), stmt.text(6)};
}

bool email_has_account(Connection& db, std::string_view email) {
  auto stmt = db.prepare("SELECT 1 FROM users WHERE email = lower(?)");
  stmt.bind_all(email);
  return stmt.step();
}

// The address is stored exactly as given; the caller has to lower-case it first. The verification,
// block and sign-in times are not set here.
std::int64_t insert_user(Connection& db, const NewUser& user, std::int64_t now) {
  return db.prepare("INSERT INTO users (name, email, password_hash, created_at) VALUES (?, ?, ?, ?) RETURNING id")
      .bind_all(user.name, user.email, user.password_hash, now)
      .run_for_id();
}

void mark_email_verified(Connection& db, std::int64_t user_id, std::int64_t now) {
  db.prepare("UPDATE users SET email_verified_at = ? WHERE id = ?").bind_all(now, user_id).run();
}

// Changes the hash alone: sessions already open stay valid unless the caller also deletes them.
void set_password_hash(Connection& db, std::int64_t user_id, std::string_view password_hash) {
  db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").bind_all(password_hash, user_id).run();
}

void record_login(Connection& db, std::int64_t user_id, std::int64_t now) {
  db.prepare("UPDATE users SET last_login_at = ? WHERE id = ?").bind_all(now, user_id).run();
}

void set_blocked(Connection& db, std::int64_t user_id, std::optional<std::int64_t> since) {
  auto stmt = db.prepare("UPDATE users SET blocked_at = ? WHERE id = ?");
  if (since) {
    stmt.bind(1, *since);
  } else {
    // NULL is what marks an account as not blocked, both for UserRow::blocked() and for the
    // session lookup.
    stmt.bind(1, std::nullopt);
  }
  stmt.bind(2, user_id).run();
}

void make_super_admin(Connection& db, std::int64_t user_id) {
  db.prepare("UPDATE users SET is_super_admin = 1 WHERE id = ?").bind_all(user_id).run();
}

std::int64_t count_users(Connection& db) {
  auto stmt = db.prepare("SELECT count(*) FROM users");
  stmt.step();
  return stmt.int64(0);
}

}  // namespace velmora::backend::store
