// The mock_servers table: at most one mock server per collection, with its token, its
// on/off state, its delay and its call count.
//
// The token names the mock in its URL. It is found by its digest; the token itself is
// kept sealed (security/secret_box.h) because every member is shown the URL again, so
// the table alone never yields a working address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.h"
#include "security/secret_box.h"

namespace velmora::backend::store {

struct MockRow {
  std::int64_t collection_id = 0;
  bool enabled = true;
  std::int64_t delay_ms = 0;
  std::int64_t calls = 0;
  std::optional<std::int64_t> last_called_at;
};

std::optional<MockRow> find_mock(Connection& db, std::int64_t collection_id);

// The mock whose token has this digest.
std::optional<MockRow> find_mock_by_digest(Connection& db, std::string_view token_digest);

// The mock's token in clear.
std::string mock_token(Connection& db, const SecretBox& box, std::int64_t collection_id);

void create_mock(Connection& db, const SecretBox& box, std::int64_t collection_id, std::string_view token, bool enabled,
                 std::int64_t delay_ms, std::int64_t now);

void update_mock(Connection& db, std::int64_t collection_id, bool enabled, std::int64_t delay_ms);

void delete_mock(Connection& db, std::int64_t collection_id);

// One call answered: the count goes up by one and the time is kept.
void count_mock_call(Connection& db, std::int64_t collection_id, std::int64_t now);

}  // namespace velmora::backend::store
