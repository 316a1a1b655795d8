/*
 * Reads and writes the website's three tables: visits, waitlist entries and contact messages. The
 * reading side gives totals, rankings and newest-first lists, with the grouping, sorting and
 * limits done in SQL. Inserts take the time from the caller, and the same clock has to supply the
 * `since` bounds the visit queries compare with.
 */
#include "store/site.h"

namespace velmora::backend::store {

namespace {

// An aggregate without GROUP BY yields one row even on an empty table, so the result of step()
// needs no check. The SQL must have no placeholders, as nothing is bound.
std::int64_t count(Connection& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  stmt.step();
  return stmt.int64(0);
}

// The SQL must select a name and then a count, and hold two placeholders in the order since,
// limit.
std::vector<VisitCount> ranked(Connection& db, std::string_view sql, std::int64_t since, std::int64_t limit) {
  auto stmt = db.prepare(sql);
  stmt.bind_all(since, limit);
  return stmt.collect([](const Statement& row) { return VisitCount{row.text(0), row.int64(1)}; });
}

}  // namespace

std::int64_t count_visits(Connection& db, std::int64_t since) {
  auto stmt = db.prepare("SELECT count(*) FROM page_visits WHERE created_at >= ?");
  stmt.bind_all(since).step();
  return stmt.int64(0);
}

std::vector<VisitCount> top_pages(Connection& db, std::int64_t since, std::int64_t limit) {
  // The path as second sort key keeps the order of equal counts stable, so the limit cuts at the
  // same place on each call.
  return ranked(db,
                "SELECT path, count(*) AS n FROM page_visits WHERE created_at >= ?"
                " GROUP BY path ORDER BY n DESC, path LIMIT ?",
                since, limit);
}

std::vector<VisitCount> top_referrers(Connection& db, std::int64_t since, std::int64_t limit) {
  // Visits without a referring host, stored as NULL or as an empty text, are left out; otherwise
  // they would form a group of their own and take up a place in the ranking.
  return ranked(db,
                "SELECT referrer_host, count(*) AS n FROM page_visits"
                " WHERE created_at >= ? AND referrer_host IS NOT NULL AND referrer_host <> ''"
                " GROUP BY referrer_host ORDER BY n DESC, referrer_host LIMIT ?",
                since, limit);
}

std::int64_t count_waitlist(Connection& db) { return count(db, "SELECT count(*) FROM waitlist"); }

std::vector<WaitlistRow> newest_waitlist(Connection& db, std::int64_t limit) {
  // Entries made in the same second fall back to the higher id, so the later insert comes first.
  auto stmt = db.prepare(
      "SELECT id, email, platforms, source, created_at FROM waitlist ORDER BY created_at DESC, id DESC LIMIT ?");
  stmt.bind_all(limit);
  return stmt.collect([](const Statement& row) {
    return WaitlistRow{row.int64(0), row.text(1), row.text(2), row.optional_text(3), row.int64(4)};
  });
}

std::int64_t count_open_contacts(Connection& db) {
  return count(db, "SELECT count(*) FROM contact_messages WHERE handled_at IS NULL");
}

std::vector<ContactRow> newest_contacts(Connection& db, std::int64_t limit) {
  auto stmt = db.prepare(
      "SELECT id, name, email, company, topic, message, created_at, handled_at FROM contact_messages"
      " ORDER BY created_at DESC, id DESC LIMIT ?");
  stmt.bind_all(limit);
  return stmt.collect([](const Statement& row) {
    return ContactRow{row.int64(0), row.text(1), row.text(2),  row.text(3),
                      row.text(4),  row.text(5), row.int64(6), row.optional_int64(7)};
  });
}

// Setting a time on a message already handled replaces the earlier time and still returns true,
// because the result tells whether a row matched, not whether its value changed.
bool set_contact_handled(Connection& db, std::int64_t id, std::optional<std::int64_t> at) {
  auto stmt = db.prepare("UPDATE contact_messages SET handled_at = ? WHERE id = ?");
  if (at) {
    stmt.bind(1, *at);
  } else {
    // Binding NULL puts the message back among those count_open_contacts counts.
    stmt.bind(1, std::nullopt);
  }
  return stmt.bind(2, id).run() > 0;
}

void insert_visit(Connection& db, const std::string& path, const std::optional<std::string>& referrer_host,
                  std::int64_t at) {
  db.prepare("INSERT INTO page_visits (path, referrer_host, created_at) VALUES (?, ?, ?)")
      .bind_all(path, referrer_host, at)
      .run();
}

// The row's id is ignored; the database assigns it.
void insert_waitlist(Connection& db, const WaitlistRow& row) {
  db.prepare("INSERT INTO waitlist (email, platforms, source, created_at) VALUES (?, ?, ?, ?)")
      .bind_all(row.email, row.platforms_json, row.source, row.created_at)
      .run();
}

// The row's id and handled_at are not written, so a new message starts open whatever the caller
// filled in.
std::int64_t insert_contact(Connection& db, const ContactRow& row) {
  return db
      .prepare(
          "INSERT INTO contact_messages (name, email, company, topic, message, created_at) VALUES (?, ?, ?, ?, ?, ?)"
          " RETURNING id")
      .bind_all(row.name, row.email, row.company, row.topic, row.message, row.created_at)
      .run_for_id();
}

bool has_site_records(Connection& db) {
  // The sum is above zero as soon as one table has a row: 0 visits + 0 entries + 1 message = 1.
  return count(db,
               "SELECT (SELECT count(*) FROM page_visits) + (SELECT count(*) FROM waitlist) +"
               " (SELECT count(*) FROM contact_messages)") > 0;
}

}  // namespace velmora::backend::store
