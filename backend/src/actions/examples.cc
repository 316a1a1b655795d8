// Saved example responses of a request: example_store, example_delete. Examples are
// not part of the request's version, so neither raises it.
#include "actions/collection_records.h"
#include "actions/docs_events.h"
#include "actions/handlers.h"
#include "actions/workspace_events.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/clock.h"
#include "core/limits.h"

namespace velmora::backend {

namespace {

// Saves and deletes the example responses kept under a request. Both handlers check the body
// first, then open a transaction, look up the row to learn its workspace, require the Editor role
// there, write and commit. Change events go out only after the commit, so they announce stored
// state. The two field helpers record problems in the shared Fields object instead of returning
// them, so their results count only once f.ok() holds.
constexpr std::string_view kNameRule = "Give the example a name (at most 150 characters).";

// Returns nullopt both for no status (absent or null) and for a refused one; only the error added
// to `f` tells them apart. 204 passes, while 99, 600, "200" and 200.0 are refused.
std::optional<std::int64_t> status_field(Fields& f, const nlohmann::json& body) {
  auto it = body.find("status");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer() && it->get<std::int64_t>() >= 100 && it->get<std::int64_t>() <= 599) {
    return it->get<std::int64_t>();
  }
  f.add("status", "The status must be a number from 100 to 599, or null.");
  return std::nullopt;
}

// The header pairs as a JSON list of {key, value}; other fields of a pair are dropped.
std::string headers_field(Fields& f, const nlohmann::json& body) {
  auto list = nlohmann::ordered_json::array();
  auto it = body.find("headers");
  if (it == body.end() || it->is_null()) return list.dump();
  bool ok = it->is_array();
  // A value that isn't an array is swapped for an empty list, so the loop is skipped and the error
  // below is still added.
  for (const auto& pair : ok ? *it : nlohmann::json::array()) {
    auto key = pair.is_object() ? pair.find("key") : pair.end();
    auto value = pair.is_object() ? pair.find("value") : pair.end();
    // The order matters: each iterator is compared with end() before it is dereferenced.
    if (!pair.is_object() || key == pair.end() || value == pair.end() || !key->is_string() || !value->is_string()) {
      ok = false;
      break;
    }
    list.push_back({{"key", *key}, {"value", *value}});
  }
  if (!ok) f.add("headers", "The headers must be a list of key and value texts.");
  // With `replace`, invalid UTF-8 becomes the replacement character; the default handler would
  // throw.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Outcome example_store(ActionContext& ctx) {
  Fields f(ctx.body);
  auto item_id = f.id("item_id");
  if (!f.has("name") && !f.has_error("name")) f.add("name", std::string(kNameRule));
  auto name = record_name(f, kNameRule);
  auto status = status_field(f, ctx.body);
  auto content_type = f.optional_text("content_type").value_or("");
  if (content_type.size() > kMaxExampleContentTypeLength) {
    f.add("content_type", "The content type may be at most 255 characters.");
  }
  auto headers = headers_field(f, ctx.body);
  auto body = f.optional_text("body").value_or("");
  // Checked after all the fields are read, so one answer can report several problems, and before
  // `*name` is used.
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto item = store::find_item(ctx.db, item_id);
  if (!item) return fail(ApiError::NotFound, std::string(kNoSuchItem));
  // A refused role carries the same message as a missing item.
  auto mine = require_role(ctx, item->workspace_id, Role::Editor, kNoSuchItem);
  if (!mine) return mine.error();
  if (item->item.is_folder()) return field_failure("item_id", "Examples belong to requests, not folders.");
  auto id =
      store::insert_example(ctx.db, item_id, {*name, status, content_type, headers, body}, ctx.me().id, now_seconds());
  tx.commit();
  publish_change(ctx, item->workspace_id, "item", "example_saved",
                 {{"id", item_id}, {"name", item->item.name}, {"version", item->item.version}});
  publish_docs_change(ctx, item->item.collection_id);
  // Built from the values just inserted, not read back, so keep this list in step with the insert.
  return Success{example_json({id, item_id, *name, status, content_type, headers, body}), {}};
}

Outcome example_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto example = store::find_example(ctx.db, id);
  if (!example) return fail(ApiError::NotFound, std::string(kNoSuchExample));
  auto mine = require_role(ctx, example->workspace_id, Role::Editor, kNoSuchExample);
  if (!mine) return mine.error();
  store::delete_example(ctx.db, id);
  // The events need the request's name, version and collection, which are read from its own row.
  auto item = store::find_item(ctx.db, example->example.item_id);
  tx.commit();
  publish_change(ctx, example->workspace_id, "item", "example_deleted",
                 {{"id", item->item.id}, {"name", item->item.name}, {"version", item->item.version}});
  publish_docs_change(ctx, item->item.collection_id);
  return Success{nullptr, {}};
}

}  // namespace velmora::backend
