/*
 * Fills the website tables with demonstration rows in one transaction: random page visits spread
 * over the past 90 days, then a fixed waitlist and fixed contact messages. The constant tables at
 * the top decide how visits are shared out among pages and referring hosts. If records are already
 * there, it stops before writing. Times are counted back from a single clock reading, so the ages
 * of the rows stay the same from run to run while the dates move along.
 */
#include "tasks/site_seed.h"

#include <array>
#include <optional>
#include <random>
#include <string>

#include "core/clock.h"
#include "store/site.h"

namespace velmora::backend {

namespace {

struct PageWeight {
  const char* path;
  int per_day;  // visits on an average day
};

constexpr std::array kPages = {PageWeight{"/", 40}, PageWeight{"/download", 18}, PageWeight{"/pricing", 9},
                               PageWeight{"/docs/getting-started", 7}, PageWeight{"/blog/release-1-0", 3}};

// Most visits come straight in (no referring site).
constexpr std::array<const char*, 8> kReferrers = {nullptr,
                                                   nullptr,
                                                   nullptr,
                                                   nullptr,
                                                   "search.example.com",
                                                   "search.example.com",
                                                   "forum.example.org",
                                                   "newsletter.example.net"};

constexpr int kDays = 90;

}  // namespace

int seed_site(Connection& db, std::ostream& out) {
  Transaction tx(db);
  if (store::has_site_records(db)) {
    out << "The website tables already hold records; nothing was added.\n";
    return 0;
  }
  std::int64_t now = now_seconds();
  // A fixed seed: the same demonstration every time.
  std::minstd_rand random(20260301);
  int visits = 0;
  for (int day = 0; day < kDays; ++day) {
    for (const auto& page : kPages) {
      // Draws from 0 up to twice the average, so the mean stays near per_day: for "/" the
      // remainder of 81 gives 0 to 80 visits, about 40 a day.
      int count = static_cast<int>(random() % static_cast<unsigned>(page.per_day * 2 + 1));
      for (int i = 0; i < count; ++i) {
        const char* host = kReferrers[random() % kReferrers.size()];
        // Day 0 is the last 24 hours, not the calendar day. The oldest possible visit, on day 89,
        // lies one second short of 90 days back.
        std::int64_t at = now - day * 86400 - static_cast<std::int64_t>(random() % 86400);
        store::insert_visit(db, page.path, host ? std::optional<std::string>(host) : std::nullopt, at);
        ++visits;
      }
    }
  }

  const std::array<store::WaitlistRow, 5> waitlist = {{
      {0, "maya@example.com", R"(["windows","linux"])", "newsletter", now - 2 * 3600},
      {0, "tom@example.org", "[]", std::nullopt, now - 26 * 3600},
      {0, "lena@example.net", R"(["macos"])", "forum", now - 3 * 86400},
      {0, "raj@example.com", R"(["windows"])", "search", now - 9 * 86400},
      {0, "ines@example.org", R"(["linux","macos","windows"])", std::nullopt, now - 40 * 86400},
  }};
  for (const auto& row : waitlist) store::insert_waitlist(db, row);

  const std::array<store::ContactRow, 4> contacts = {{
      {0, "Maya Chen", "maya@example.com", "Chen Labs", "sales", "We are a team of 25.\nDo you offer a yearly plan?",
       now - 5 * 3600, std::nullopt},
      {0, "Tom Birch", "tom@example.org", "", "support",
       "The desktop program does not start after the update.\nIt worked yesterday.", now - 30 * 3600, std::nullopt},
      {0, "<b>Eve</b>", "eve@example.net", "<i>Acme</i>", "other",
       "<script>alert('hi')</script> is shown as text, never run.", now - 4 * 86400, std::nullopt},
      {0, "Raj Patel", "raj@example.com", "Patel & Sons", "press", "Could we interview your team?", now - 12 * 86400,
       now - 11 * 86400},
  }};
  for (const auto& row : contacts) {
    auto id = store::insert_contact(db, row);
    // The handled time is set by a second call, which needs the id the insert returned. Only the
    // last row has one, so three of the four messages stay open.
    if (row.handled_at) store::set_contact_handled(db, id, row.handled_at);
  }
  tx.commit();
  out << "Added " << visits << " page visits, " << waitlist.size() << " waitlist entries and " << contacts.size()
      << " contact messages.\n";
  return 0;
}

}  // namespace velmora::backend
