// The caller's own history and the day's send counter: history_list, history_data,
// history_clear, request_usage. History is private: another member's entry answers
// like a missing one.
#include "store/history.h"
#include "actions/handlers.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"
#include "core/settings.h"
#include "store/send_counts.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kNoSuchEntry = "This history entry does not exist.";

// Stored JSON text back as a value; the rows are written from parsed JSON, so only a
// damaged row reads as null.
nlohmann::json stored_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

// The stored response, or why there was none as {error: {code, message}}. Failures stored
// as their sentence alone read with the generic code of their route.
nlohmann::json response_meta(const store::HistoryDetailRow& row) {
  nlohmann::json meta = stored_json(row.response_meta_json);
  if (!meta.is_object()) return meta;
  auto error = meta.find("error");
  if (error != meta.end() && error->is_string()) {
    std::string message = error->get<std::string>();
    *error = {{"code", row.via == "cloud" ? "send_failed" : "local_send_failed"}, {"message", std::move(message)}};
  }
  return meta;
}

nlohmann::json entry_json(const store::HistoryEntryRow& entry) {
  return {{"id", entry.id},
          {"method", entry.method},
          {"url", entry.url},
          {"item_name", or_null(entry.item_name)},
          {"status", or_null(entry.status)},
          {"duration_ms", or_null(entry.duration_ms)},
          {"created_at", iso_time(entry.created_at)}};
}

// A positive page number or size when given, else the default.
std::int64_t optional_count(Fields& f, const std::string& name, std::int64_t fallback) {
  return f.has(name) ? f.id(name) : fallback;
}

}  // namespace

Outcome history_list(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  auto page = optional_count(f, "page", 1);
  auto per_page = optional_count(f, "per_page", kHistoryPageSize);
  if (!f.has_error("per_page") && per_page > kMaxHistoryPageSize) {
    f.add("per_page", "The per page field may be at most 100.");
  }
  if (!f.ok()) return f.failure();
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();

  auto user_id = ctx.me().id;
  nlohmann::json rows = nlohmann::json::array();
  // A page far past the end is simply empty; the offset cannot overflow.
  auto offset = page > INT64_MAX / per_page ? INT64_MAX : (page - 1) * per_page;
  for (const auto& entry : store::history_page(ctx.db, workspace_id, user_id, per_page, offset)) {
    rows.push_back(entry_json(entry));
  }
  return Success{{{"index", rows},
                  {"page", page},
                  {"per_page", per_page},
                  {"total", store::history_count(ctx.db, workspace_id, user_id)}},
                 {}};
}

Outcome history_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();
  auto row = store::find_history(ctx.db, id);
  if (!row || row->user_id != ctx.me().id) return fail(ApiError::NotFound, std::string(kNoSuchEntry));
  auto mine = require_role(ctx, row->workspace_id, Role::Viewer, kNoSuchEntry);
  if (!mine) return mine.error();

  auto detail = entry_json(row->entry);
  detail["request"] = stored_json(row->request_json);
  detail["response_meta"] = response_meta(*row);
  detail["response_body"] = or_null(row->response_body);
  detail["error"] = or_null(row->error);
  return Success{detail, {}};
}

Outcome history_clear(ActionContext& ctx) {
  Fields f(ctx.body);
  auto workspace_id = f.id("workspace_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  store::clear_history(ctx.db, workspace_id, ctx.me().id);
  tx.commit();
  return Success{nullptr, {}};
}

Outcome request_usage(ActionContext& ctx) {
  const auto& limit = ctx.services.settings.daily_send_limit;
  return Success{{{"today", store::sends_today(ctx.db, ctx.me().id, now_seconds())}, {"limit", or_null(limit)}}, {}};
}

}  // namespace velmora::backend
