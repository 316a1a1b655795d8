// The public website's records: page visits (with the host of the referring site),
// the waitlist and contact messages. The site writes them; the stand-in has no site,
// so its seed-site step fills them for a demonstration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"

namespace velmora::backend::store {

struct VisitCount {
  std::string name;  // a path, or a referring host
  std::int64_t visits = 0;
};

struct WaitlistRow {
  std::int64_t id = 0;
  std::string email;
  std::string platforms_json;  // a JSON list of texts
  std::optional<std::string> source;
  std::int64_t created_at = 0;
};

struct ContactRow {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::string company;
  std::string topic;
  std::string message;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> handled_at;
};

std::int64_t count_visits(Connection& db, std::int64_t since);
// The most visited paths and referring hosts since then, most first (ties by name).
std::vector<VisitCount> top_pages(Connection& db, std::int64_t since, std::int64_t limit);
std::vector<VisitCount> top_referrers(Connection& db, std::int64_t since, std::int64_t limit);

std::int64_t count_waitlist(Connection& db);
std::vector<WaitlistRow> newest_waitlist(Connection& db, std::int64_t limit);

std::int64_t count_open_contacts(Connection& db);
std::vector<ContactRow> newest_contacts(Connection& db, std::int64_t limit);
// Marks the message handled at that time, or open again with nullopt; false when there is no such message.
bool set_contact_handled(Connection& db, std::int64_t id, std::optional<std::int64_t> at);

void insert_visit(Connection& db, const std::string& path, const std::optional<std::string>& referrer_host,
                  std::int64_t at);
void insert_waitlist(Connection& db, const WaitlistRow& row);
std::int64_t insert_contact(Connection& db, const ContactRow& row);

// Whether any of the three tables holds a row.
bool has_site_records(Connection& db);

}  // namespace velmora::backend::store
