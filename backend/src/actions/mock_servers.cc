// Mock servers: mock_data, mock_store, mock_delete, and the answers of the mock origin.
//
//   mock_data {collection_id} (any member)
//   mock_store {collection_id, enabled, delay_ms} (editor; makes the mock when there is none)
//   mock_delete {collection_id} (editor)
//     -> {mock: null | {url, enabled, calls, last_called_at, delay_ms}, routes: [{id, method, path, name,
//         examples}]}, with a message for mock_store and mock_delete ("Mock server created.", ...)
//
// `url` is "<mock origin>/<token>", the token 256 random bits; `last_called_at` is display
// text ("5 Mar 2026, 10:42 UTC") or null. A new mock gets a new token, so a deleted mock's
// link never works again. The delay is held to 0..3000 ms here and again when serving.
#include "actions/mock_serving.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "actions/collection_records.h"
#include "actions/collection_snapshots.h"
#include "actions/handlers.h"
#include "actions/transfer_trees.h"
#include "api/fields.h"
#include "api/membership.h"
#include "base/ordered_json.h"
#include "core/clock.h"
#include "db/database.h"
#include "security/tokens.h"
#include "store/collection_trees.h"
#include "store/mock_servers.h"

namespace velmora::backend {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kTurnedOff = "This mock server is turned off.";
constexpr std::string_view kNoMock = "No mock server answers at this address.";

void add_routes(const std::vector<store::TreeItem>& items, ordered_json& out) {
  for (const auto& item : items) {
    const auto& row = item.detail.item;
    if (row.is_folder()) {
      add_routes(item.children, out);
      continue;
    }
    auto request = parse_ordered_json(item.detail.request.value_or("{}"));
    std::string url = request.is_object() && request.contains("url") && request["url"].is_string()
                          ? request["url"].get<std::string>()
                          : std::string();
    out.push_back({{"id", row.id},
                   {"method", row.method},
                   {"path", mocks::route_path(url)},
                   {"name", row.name},
                   {"examples", item.examples.size()}});
  }
}

void collect_routes(const std::vector<formats::Item>& items, std::vector<mocks::MockRoute>& out) {
  for (const auto& item : items) {
    if (item.kind == formats::Item::Kind::Folder) {
      collect_routes(item.children, out);
    } else {
      out.push_back({item.request.method, mocks::route_path(item.request.url), item.examples});
    }
  }
}

ordered_json mock_info(ActionContext& ctx, std::int64_t collection_id) {
  auto tree = store::read_collection_tree(ctx.db, collection_id);
  ordered_json routes = ordered_json::array();
  if (tree) add_routes(tree->items, routes);
  ordered_json mock = nullptr;
  if (auto row = store::find_mock(ctx.db, collection_id)) {
    mock = {{"url", ctx.services.mock_origin + "/" + store::mock_token(ctx.db, ctx.services.secrets, collection_id)},
            {"enabled", row->enabled},
            {"calls", row->calls},
            {"last_called_at", row->last_called_at ? ordered_json(display_time(*row->last_called_at)) : nullptr},
            {"delay_ms", row->delay_ms}};
  }
  return {{"mock", std::move(mock)}, {"routes", std::move(routes)}};
}

// A delay as the dialog sends it: any number, rounded and held to 0..3000.
std::int64_t read_delay(const nlohmann::json& body, Fields& f) {
  auto it = body.find("delay_ms");
  if (it == body.end() || it->is_null()) return 0;
  if (!it->is_number()) {
    f.add("delay_ms", "The delay must be a number of milliseconds.");
    return 0;
  }
  double value = it->get<double>();
  if (!std::isfinite(value)) return 0;
  return mocks::clamp_delay(static_cast<std::int64_t>(std::llround(std::clamp(value, -1.0, 1e6))));
}

}  // namespace

Outcome mock_data(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Viewer);
  if (!collection) return collection.error();
  auto info = mock_info(ctx, id);
  tx.commit();
  return Success{std::move(info), {}};
}

Outcome mock_store(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  bool enabled = true;
  if (auto it = ctx.body.find("enabled"); it != ctx.body.end() && !it->is_null()) {
    if (it->is_boolean()) {
      enabled = it->get<bool>();
    } else {
      f.add("enabled", "The enabled flag must be true or false.");
    }
  }
  auto delay = read_delay(ctx.body, f);
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  auto before = store::find_mock(ctx.db, id);
  std::string message;
  if (!before) {
    store::create_mock(ctx.db, ctx.services.secrets, id, random_token(), enabled, delay, now_seconds());
    message = enabled ? "Mock server created." : "Mock server created, turned off.";
  } else {
    store::update_mock(ctx.db, id, enabled, delay);
    if (before->enabled != enabled) {
      message = enabled ? "Mock server turned on." : "Mock server turned off.";
    } else {
      message = "Delay saved: " + std::to_string(delay) + " ms.";
    }
  }
  auto info = mock_info(ctx, id);
  tx.commit();
  return Success{std::move(info), message};
}

Outcome mock_delete(ActionContext& ctx) {
  Fields f(ctx.body);
  auto id = f.id("collection_id");
  if (!f.ok()) return f.failure();

  Transaction tx(ctx.db);
  auto collection = collection_for(ctx, id, Role::Editor);
  if (!collection) return collection.error();
  bool had = store::find_mock(ctx.db, id).has_value();
  store::delete_mock(ctx.db, id);
  auto info = mock_info(ctx, id);
  tx.commit();
  return Success{std::move(info), had ? "Mock server deleted." : "This collection has no mock server."};
}

mocks::MockReply serve_mock(Services& services, const MockCall& call) {
  if (call.method == "OPTIONS" && !call.preflight_method.empty())
    return mocks::preflight_reply(call.preflight_method, call.preflight_headers);
  auto lease = services.db.connect();
  Connection& db = *lease;
  // Reads take no write lock, so calls of one mock run side by side; only the count
  // takes it, for one statement.
  auto mock = store::find_mock_by_digest(db, token_digest(call.token));
  if (!mock) return mocks::error_reply(404, kNoMock);
  if (!mock->enabled) return mocks::error_reply(503, kTurnedOff);
  // Made from the stored tree once per change to the collection, not once per call.
  static CollectionSnapshots<std::vector<mocks::MockRoute>> kept_routes;
  auto routes = kept_routes.get(mock->collection_id, [&] {
    std::vector<mocks::MockRoute> made;
    if (auto tree = store::read_collection_tree(db, mock->collection_id))
      collect_routes(collection_model(*tree).items, made);
    return made;
  });
  {
    Transaction tx(db);
    store::count_mock_call(db, mock->collection_id, now_seconds());
    tx.commit();
  }
  auto reply = mocks::answer(*routes, call.method, call.path, call.response_name, call.response_code);
  if (auto delay = mocks::clamp_delay(mock->delay_ms); delay > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return reply;
}

}  // namespace velmora::backend
