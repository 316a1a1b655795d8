// The send_counts table: how many requests each user sent per UTC day, for the
// day's counter and its limit.
#pragma once

#include <cstdint>

#include "db/database.h"

namespace velmora::backend::store {

// Counts one send of the user on the UTC day of `now`; returns the day's count with it.
std::int64_t count_send(Connection& db, std::int64_t user_id, std::int64_t now);

// The user's sends on the UTC day of `now`.
std::int64_t sends_today(Connection& db, std::int64_t user_id, std::int64_t now);

}  // namespace velmora::backend::store
