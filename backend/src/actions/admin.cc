// The super-administrator's actions: usage counters, the user directory with blocking,
// and the public website's figures. The router lets only super-administrators in.
#include <algorithm>

#include "actions/handlers.h"
#include "api/fields.h"
#include "api/session.h"
#include "core/clock.h"
#include "core/limits.h"
#include "realtime/change_feed.h"
#include "store/site.h"
#include "store/user_directory.h"
#include "store/users.h"

namespace velmora::backend {

namespace {

// "is_active" is called "is active" in messages, as the other field readers do.
std::string label(std::string name) {
  // The name was taken by value, so the replacement changes only this copy and the caller's field
  // name keeps its underscores.
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

// A missing time becomes JSON null, so the key stays in the answer and readers can tell "never"
// from a field that was not sent.
nlohmann::json optional_time(const std::optional<std::int64_t>& at) {
  return at ? nlohmann::json(iso_time(*at)) : nlohmann::json(nullptr);
}

// A required true or false.
bool read_flag(const nlohmann::json& body, Fields& f, const std::string& name) {
  auto it = body.find(name);
  // The check is strict: null, 1 and the text "true" are refused just like an absent field.
  if (it == body.end() || !it->is_boolean()) {
    f.add(name, "The " + label(name) + " field must be true or false.");
    // This false only fills the return value. Callers must test f.ok() before using it, or a
    // malformed is_active would be taken as a request to block.
    return false;
  }
  return it->get<bool>();
}

// An optional whole number, `fallback` when absent.
std::int64_t read_number(const nlohmann::json& body, Fields& f, const std::string& name, std::int64_t fallback) {
  auto it = body.find(name);
  // An explicit null counts as absent, so it takes the fallback without an error.
  if (it == body.end() || it->is_null()) return fallback;
  // Text such as "2" and fractions such as 2.5 are refused, not converted. The fallback returned
  // with the error is not meant to be used, since callers stop at f.ok().
  if (!it->is_number_integer()) {
    f.add(name, "The " + label(name) + " field must be a whole number.");
    return fallback;
  }
  return it->get<std::int64_t>();
}

// Turns one directory row into the JSON of the user list. is_active is the opposite of blocked(),
// the same sense in which admin_user_status takes the flag.
nlohmann::json directory_json(const store::DirectoryEntry& entry) {
  const auto& u = entry.user;
  return {{"id", u.id},
          {"name", u.name},
          {"email", u.email},
          {"is_super_admin", u.is_super_admin},
          {"email_verified_at", optional_time(u.email_verified_at)},
          // The stand-in sells no plans.
          {"plan_name", nullptr},
          {"workspaces_count", entry.workspaces_count},
          {"last_login_at", optional_time(entry.last_login_at)},
          {"created_at", iso_time(entry.created_at)},
          {"is_active", !u.blocked()}};
}

// The caller picks the key for the row's name, so one helper serves the pages ("path") and the
// referrers ("host"). The order of the rows is kept.
nlohmann::json visits_json(const std::vector<store::VisitCount>& rows, const char* name_key) {
  auto out = nlohmann::json::array();
  for (const auto& row : rows) out.push_back({{name_key, row.name}, {"visits", row.visits}});
  return out;
}

nlohmann::json platforms_json(const std::string& stored) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an array, so
  // one bad stored row yields an empty list instead of failing the whole page of figures.
  auto list = nlohmann::json::parse(stored, nullptr, false);
  auto out = nlohmann::json::array();
  if (!list.is_array()) return out;
  // Elements that are not strings are dropped one by one: ["a", 3, "b"] comes out as ["a", "b"].
  for (const auto& item : list) {
    if (item.is_string()) out.push_back(item);
  }
  return out;
}

}  // namespace

Outcome admin_stats(ActionContext& ctx) {
  // The clock is read once here and passed down, so the counters share one idea of now.
  auto c = store::usage_counts(ctx.db, now_seconds());
  return Success{{{"users", c.users},
                  {"verified_users", c.verified_users},
                  {"signups_today", c.signups_today},
                  {"team_workspaces", c.team_workspaces},
                  {"pending_invites", c.pending_invites},
                  {"blocked_users", c.blocked_users}},
                 {}};
}

Outcome admin_user_list(ActionContext& ctx) {
  Fields f(ctx.body);
  auto search = f.optional_text("search").value_or("");
  // Both numbers are read before the failure check, so one answer can report errors in both. A
  // wrong type is refused, while a number out of range is clamped further down.
  auto page = read_number(ctx.body, f, "page", 1);
  auto per_page = read_number(ctx.body, f, "per_page", kAdminUsersPerPage);
  if (!f.ok()) return f.failure();
  // Trimmed before either query, because the rows and the total must come from the same search
  // text.
  search = trimmed(search);
  per_page = std::clamp<std::int64_t>(per_page, 1, kMaxAdminUsersPerPage);
  // A page far past the end is simply empty; the cap keeps the offset sane.
  page = std::clamp<std::int64_t>(page, 1, 1'000'000);

  // Pages count from 1 and the offset from 0: page 3 with 20 per page skips 40 rows. The clamps
  // above keep the offset from going negative.
  auto rows = store::find_users(ctx.db, search, per_page, (page - 1) * per_page);
  auto index = nlohmann::json::array();
  for (const auto& row : rows) index.push_back(directory_json(row));
  // totalRows counts the users matching the search, not the rows of this page, so a page past the
  // end still reports the real total.
  return Success{{{"index", std::move(index)}, {"totalRows", store::count_found_users(ctx.db, search)}}, {}};
}

Outcome admin_user_status(ActionContext& ctx) {
  Fields f(ctx.body);
  auto user_id = f.id("user_id");
  bool active = read_flag(ctx.body, f, "is_active");
  if (!f.ok()) return f.failure();

  // The lookup, the checks and the writes share one transaction. Each refusal below returns before
  // anything is written.
  Transaction tx(ctx.db);
  auto user = store::find_user(ctx.db, user_id);
  if (!user) return fail(ApiError::NotFound, "This user does not exist.");
  // Unblocking is settled first, so the two refusals below apply to blocking only. It clears the
  // blocking time and succeeds for an account that was not blocked too; sessions ended by the
  // block are not reopened.
  if (active) {
    store::set_blocked(ctx.db, user->id, std::nullopt);
    tx.commit();
    return Success{nullptr, user->name + " can sign in again."};
  }
  // Tested before the super-administrator rule because the caller is one as well, and would
  // otherwise get the less fitting sentence.
  if (user->id == ctx.me().id) return fail(ApiError::Forbidden, "You cannot block your own account.");
  if (user->is_super_admin) return fail(ApiError::Forbidden, "A super-administrator cannot be blocked.");
  // An account blocked earlier keeps its first blocking time.
  if (!user->blocked()) store::set_blocked(ctx.db, user->id, now_seconds());
  // Runs for an account that was already blocked too, so repeating the action still ends its
  // sessions. The block and the closed sessions are committed together.
  close_all_sessions(ctx.db, user->id);
  tx.commit();
  // Sent only after the commit, so live channels are not ended for a change that did not go
  // through.
  ctx.services.feed.user_sessions_ended(user->id);
  return Success{nullptr, user->name + " is blocked and signed out everywhere."};
}

Outcome admin_site_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto days = read_number(ctx.body, f, "days", 30);
  // Other values are refused, not moved to the nearest choice as paging does. An absent field has
  // already become 30 and passes.
  if (f.ok() && days != 7 && days != 30 && days != 90) f.add("days", "Choose 7, 30 or 90 days.");
  if (!f.ok()) return f.failure();

  auto& db = ctx.db;
  // The window rolls back from this moment and does not start at midnight: 7 days is 604800
  // seconds ago. The visit count and both top lists use this one value, so they cover the same
  // span.
  std::int64_t since = now_seconds() - days * 86400;
  auto contacts = nlohmann::json::array();
  // The contacts and the waitlist ignore the chosen days; they are the newest entries up to a
  // fixed number.
  for (const auto& c : store::newest_contacts(db, kAdminContactsShown)) {
    contacts.push_back({{"id", c.id},
                        {"name", c.name},
                        {"email", c.email},
                        {"company", c.company},
                        {"topic", c.topic},
                        {"message", c.message},
                        {"created_at", iso_time(c.created_at)},
                        {"handled_at", optional_time(c.handled_at)}});
  }
  auto waitlist = nlohmann::json::array();
  for (const auto& w : store::newest_waitlist(db, kAdminWaitlistShown)) {
    waitlist.push_back({{"id", w.id},
                        {"email", w.email},
                        {"platforms", platforms_json(w.platforms_json)},
                        {"source", w.source ? nlohmann::json(*w.source) : nlohmann::json(nullptr)},
                        {"created_at", iso_time(w.created_at)}});
  }
  // Only the visit figures follow the chosen days; waitlist_total and contacts_open are counted
  // without that window. The days are sent back so the page can show which span applied, the
  // default included.
  return Success{{{"days", days},
                  {"visits", store::count_visits(db, since)},
                  {"waitlist_total", store::count_waitlist(db)},
                  {"contacts_open", store::count_open_contacts(db)},
                  {"top_pages", visits_json(store::top_pages(db, since, kAdminTopRows), "path")},
                  {"referrers", visits_json(store::top_referrers(db, since, kAdminTopRows), "host")},
                  {"contacts", std::move(contacts)},
                  {"waitlist", std::move(waitlist)}},
                 {}};
}

Outcome admin_contact_handled(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("contact_id");
  bool handled = read_flag(ctx.body, f, "handled");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  // Handled is stored as a time and open as no time, so the same call marks a message and reopens
  // it.
  auto at = handled ? std::optional<std::int64_t>(now_seconds()) : std::nullopt;
  // A false result means there is no such message, and the return skips the commit.
  if (!store::set_contact_handled(ctx.db, id, at)) return fail(ApiError::NotFound, "This message does not exist.");
  tx.commit();
  return Success{nullptr, handled ? "Marked handled." : "Marked open."};
}

}  // namespace velmora::backend
