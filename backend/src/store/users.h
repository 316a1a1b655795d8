// The users table: accounts, their sign-in secret and their state.
//
// Addresses are stored in lower case; lookups lower-case the address asked for in
// SQL, so an address matches whatever case it was typed in, on any engine. The
// password hash is read only where a password is checked (find_account).
// Like every store function, these run on the caller's connection and inside the
// caller's transaction when there is one; times are Unix seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"

namespace velmora::backend::store {

struct UserRow {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  bool is_super_admin = false;
  std::optional<std::int64_t> email_verified_at;
  std::optional<std::int64_t> blocked_at;

  bool verified() const { return email_verified_at.has_value(); }
  bool blocked() const { return blocked_at.has_value(); }
};

// A user with the hash their password is checked against.
struct Account {
  UserRow user;
  std::string password_hash;
};

struct NewUser {
  std::string name;
  std::string email;  // lower case
  std::string password_hash;
};

std::optional<UserRow> find_user(Connection& db, std::int64_t id);
std::optional<UserRow> find_user_by_email(Connection& db, std::string_view email);
std::optional<Account> find_account(Connection& db, std::string_view email);

// Whether an account uses the address.
bool email_has_account(Connection& db, std::string_view email);

// Adds an unverified user and returns the id.
std::int64_t insert_user(Connection& db, const NewUser& user, std::int64_t now);

void mark_email_verified(Connection& db, std::int64_t user_id, std::int64_t now);
void set_password_hash(Connection& db, std::int64_t user_id, std::string_view password_hash);

// Notes a successful sign-in.
void record_login(Connection& db, std::int64_t user_id, std::int64_t now);

// Blocks the account from `now` on, or unblocks it with nullopt.
void set_blocked(Connection& db, std::int64_t user_id, std::optional<std::int64_t> since);

// Makes the account a super-administrator.
void make_super_admin(Connection& db, std::int64_t user_id);

// How many accounts exist; reading it also proves the database answers.
std::int64_t count_users(Connection& db);

// The columns read_user() expects, for joins of other nouns with users (alias u).
inline constexpr std::string_view kUserColumns =
    "u.id, u.name, u.email, u.is_super_admin, u.email_verified_at, u.blocked_at";

// Reads a row selected with kUserColumns, starting at column `first`.
UserRow read_user(const Statement& stmt, int first = 0);

}  // namespace velmora::backend::store
