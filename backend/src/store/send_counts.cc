/*
 * Keeps a tally of sends per user and UTC day, where writing and reading share one day number, so
 * a new day starts at zero without a reset.
 */
#include "store/send_counts.h"

namespace velmora::backend::store {

namespace {

// Rounds down before 1970 too, where plain division would round towards zero: -1 gives -86400 /
// 86400 = day -1.
std::int64_t utc_day(std::int64_t now) {
  constexpr std::int64_t kDay = 24 * 3600;
  return now >= 0 ? now / kDay : (now - kDay + 1) / kDay;
}

}  // namespace

std::int64_t count_send(Connection& db, std::int64_t user_id, std::int64_t now) {
  // Insert and increment are one statement, so two sends at once cannot both write the same count.
  auto stmt = db.prepare(
      "INSERT INTO send_counts (user_id, day, count) VALUES (?, ?, 1)"
      " ON CONFLICT (user_id, day) DO UPDATE SET count = send_counts.count + 1 RETURNING count");
  stmt.bind_all(user_id, utc_day(now));
  if (!stmt.step()) throw DatabaseError("counting a send returned no count");
  auto count = stmt.int64(0);
  stmt.run();
  return count;
}

std::int64_t sends_today(Connection& db, std::int64_t user_id, std::int64_t now) {
  auto stmt = db.prepare("SELECT count FROM send_counts WHERE user_id = ? AND day = ?");
  stmt.bind_all(user_id, utc_day(now));
  return stmt.step() ? stmt.int64(0) : 0;
}

}  // namespace velmora::backend::store
