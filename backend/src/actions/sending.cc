// request_prepare, request_send, request_history_store, environment_script_values and
// request_oauth2_token: the backend side of every send.
//
// Any member of the workspace may send. Every id is checked against the caller's
// workspace before anything is read: an item id must name a saved request there (its
// collection's auth is what "inherit" takes), an environment id one of its environments.
// Values are this caller's current ones over the shared initial ones; secrets are
// withheld from viewers (sending/variables.h), so every reply to a viewer carries the
// mask in their place, and what a target answers a viewer, or a failure quotes back, has
// them scrubbed out again. History entries mask every secret value, whoever sent
// (sending/secret_scrub.h).
// The outbound call of a cloud send or a token fetch runs outside any transaction and
// outside the action slots (actions/waits.h), so a slow target holds no slot.
// The day's sends count those that went out: a cloud send that was answered or opened a
// connection, a local send reported with its response.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions/docs_events.h"
#include "actions/handlers.h"
#include "actions/send_store.h"
#include "actions/waits.h"
#include "api/fields.h"
#include "api/membership.h"
#include "core/memory.h"
#include "core/settings.h"
#include "outbound/auth/token_request.h"
#include "outbound/send_response.h"
#include "sending/auth_in_effect.h"
#include "sending/hand_off.h"
#include "sending/prepared_request.h"
#include "sending/request_views.h"
#include "sending/script_writes.h"
#include "sending/secret_scrub.h"
#include "sending/send_record.h"

namespace velmora::backend {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kNoSuchRequest = "This request does not exist in this workspace.";
constexpr std::string_view kNoSuchEnvironment = "This environment does not exist in this workspace.";

const json& object_field(Fields& f, const json& body, const std::string& name, bool required) {
  static const json kEmpty = json::object();
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    if (required) f.add(name, "The " + name + " field is required.");
    return kEmpty;
  }
  if (!it->is_object()) {
    f.add(name, "The " + name + " field must be an object.");
    return kEmpty;
  }
  return *it;
}

// The fields every send action starts with.
struct SendCall {
  std::int64_t workspace_id = 0;
  std::optional<std::int64_t> item_id;
  std::optional<std::int64_t> environment_id;
  const json* request = nullptr;
  const json* variables = nullptr;
};

SendCall read_send_call(Fields& f, const json& body) {
  SendCall call;
  call.workspace_id = f.id("workspace_id");
  call.item_id = f.optional_id("item_id", Fields::Zero::MeansNone);
  call.environment_id = f.optional_id("environment_id", Fields::Zero::MeansNone);
  call.request = &object_field(f, body, "request", true);
  call.variables = &object_field(f, body, "variables", false);
  return call;
}

// What one send works with once every id is checked.
struct SendScope {
  Membership mine;
  std::optional<std::string> item_name;
  json auth;  // in effect: "inherit" resolved
  sending::Sources sources;
};

sending::SecretAccess access_of(const Membership& mine) {
  return mine.role >= Role::Editor ? sending::SecretAccess::Clear : sending::SecretAccess::Withheld;
}

// The environment's and the globals' rows for this caller, after the environment id is checked.
Result<std::pair<std::vector<sending::VariableRow>, std::vector<sending::VariableRow>>, Failure> stored_rows(
    ActionContext& ctx, SendStore& store, std::int64_t workspace_id, std::optional<std::int64_t> environment_id) {
  std::vector<sending::VariableRow> environment;
  if (environment_id) {
    if (!store.has_environment(workspace_id, *environment_id)) {
      return fail(ApiError::NotFound, std::string(kNoSuchEnvironment));
    }
    environment = store.variables(workspace_id, environment_id, ctx.me().id);
  }
  return std::pair{std::move(environment), store.variables(workspace_id, std::nullopt, ctx.me().id)};
}

Result<SendScope, Failure> load_scope(ActionContext& ctx, SendStore& store, const SendCall& call) {
  auto mine = require_role(ctx, call.workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  std::vector<json> inherited;
  std::optional<std::string> item_name;
  if (call.item_id) {
    auto saved = store.saved_request(call.workspace_id, *call.item_id);
    if (!saved) return fail(ApiError::NotFound, std::string(kNoSuchRequest));
    inherited = std::move(saved->inherited);
    item_name = std::move(saved->name);
  }
  auto rows = stored_rows(ctx, store, call.workspace_id, call.environment_id);
  if (!rows) return rows.error();
  SendScope scope{*mine, std::move(item_name), {}, {}};
  const json own = call.request->contains("auth") ? (*call.request)["auth"] : json();
  scope.auth = sending::auth_in_effect(own, inherited);
  scope.sources = sending::make_sources(*call.variables, rows->first, rows->second, access_of(*mine));
  return scope;
}

Result<sending::Prepared, Failure> prepare_for(const SendCall& call, const SendScope& scope,
                                               const sending::SendValues& values, const sending::Files* files) {
  auto prepared = sending::prepare({*call.request, scope.auth, scope.sources, values, files});
  if (!prepared) return field_failure("request", prepared.error());
  return std::move(*prepared);
}

// The address and port of "http://<address>:<port>", the mock listener's origin.
std::optional<outbound::Endpoint> mock_endpoint(std::string_view origin) {
  constexpr std::string_view kScheme = "http://";
  if (!origin.starts_with(kScheme)) return std::nullopt;
  origin.remove_prefix(kScheme.size());
  auto colon = origin.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto address = outbound::IpAddress::parse(origin.substr(0, colon));
  int port = 0;
  for (char c : origin.substr(colon + 1)) {
    if (c < '0' || c > '9' || port > 65535) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (!address || port <= 0 || port > 65535) return std::nullopt;
  return outbound::Endpoint{*address, static_cast<std::uint16_t>(port)};
}

outbound::TargetPolicy target_policy(const ActionContext& ctx) {
  outbound::TargetPolicy policy;
  policy.allow_loopback = ctx.services.settings.allow_loopback_targets;
  // The mock servers' own origin, and nothing wider, so a mock can be called from the cloud.
  if (auto origin = mock_endpoint(ctx.services.mock_origin)) policy.allowed_endpoint = *origin;
  return policy;
}

Result<void, outbound::Failure> check_daily_limit(const sending::Usage& usage) {
  if (!usage.limit || usage.today < *usage.limit) return {};
  return outbound::Failure{"daily_limit", "You have reached today's limit of " + std::to_string(*usage.limit) +
                                              " sends. It starts again at midnight UTC."};
}

SendStore::Origin origin_of(const ActionContext& ctx, const SendCall& call, const SendScope& scope) {
  return {call.workspace_id, ctx.me().id, call.item_id, scope.item_name, call.environment_id};
}

// A send's uploads, by the only two part names a file may have.
sending::Files upload_files(const ActionContext& ctx) {
  sending::Files files;
  for (const UploadedPart& part : ctx.uploads) {
    const bool file_row = part.name.starts_with("file_") && part.name.size() > 5 &&
                          part.name.find_first_not_of("0123456789", 5) == std::string::npos;
    if (!file_row && part.name != "binary") continue;
    files.try_emplace(part.name, sending::UploadedFile{part.file_name, part.content_type, part.bytes});
  }
  return files;
}

// A record built in the client's field order, as the reply's data. A target's text that
// is not UTF-8 cannot break the reply: such bytes become U+FFFD.
json reply_data(const ordered_json& record) {
  return json::parse(record.dump(-1, ' ', false, json::error_handler_t::replace));
}

// What a cloud send keeps while its target answers.
struct SentRequest {
  SendCall call;  // its request points into the call's body, which outlives the wait
  SendScope scope;
  sending::Prepared prepared;
  std::vector<std::string> withheld;  // the values scrubbed from what the caller sees
};

// A cloud send once its target answered (or failed to): what the caller sees scrubbed,
// the history entry and the count stored, the outcome answered.
Outcome record_send(ActionContext& ctx, const SentRequest& sent, const outbound::Outcome& exchange) {
  // The send's large buffers are made here, after the wait: trimmed once they are freed.
  LargeSendRelease release;
  release.count(ctx.raw_body.size());
  const auto& [call, scope, prepared, withheld] = sent;
  auto store = send_store(ctx);
  const std::int64_t me = ctx.me().id;
  ordered_json response;
  std::optional<outbound::Failure> failure;
  if (exchange) {
    release.count(exchange->http.size);
    response = outbound::send_response_json(*exchange);
    sending::scrub_response(response, withheld);
  } else {
    failure = exchange.error();
    // A failure may quote the address or host it could not reach, secrets and all.
    failure->message = sending::scrub_text(std::move(failure->message), withheld);
  }
  sending::HistoryRecord record = sending::cloud_history(*call.request, prepared, response, failure);
  sending::scrub_history(record, sending::history_scrub_list(prepared, scope.sources));

  // Only a send that went out counts: a URL that cannot be sent or an address refused before
  // connecting is in the history but not in the day's sends.
  const bool went_out = exchange || exchange.error().connected;
  Transaction tx(ctx.db);
  const std::int64_t history_id = store->add_history(origin_of(ctx, call, scope), record);
  const sending::Usage usage = went_out ? store->count_send(me) : store->usage(me);
  tx.commit();
  ordered_json sent_copy = sending::sent_json(prepared);
  sending::scrub_json(sent_copy, withheld);
  ordered_json outcome = sending::outcome_json(std::move(response), failure, std::move(sent_copy), history_id, usage);
  return Success{reply_data(outcome), {}};
}

}  // namespace

Outcome request_prepare(ActionContext& ctx) {
  Fields f(ctx.body);
  SendCall call = read_send_call(f, ctx.body);
  if (!f.ok()) return f.failure();
  auto store = send_store(ctx);
  auto scope = load_scope(ctx, *store, call);
  if (!scope) return scope.error();
  const sending::SendValues values = sending::SendValues::fresh();
  // A multipart call brings every file of the body (maybe none), so its form-data or file
  // body is made here and a signature covers the bytes that go out; a JSON call (the
  // signing preview) leaves those bodies to the sender on this computer.
  const sending::Files files = upload_files(ctx);
  auto prepared = prepare_for(call, *scope, values, ctx.multipart ? &files : nullptr);
  if (!prepared) return prepared.error();
  ordered_json data = sending::prepared_json(*prepared);
  sending::scrub_json(data, sending::scrub_list(*prepared, scope->sources));
  // Handed back with the send's report, so its history entry holds what really went out.
  data["send_values"] = values.to_json();
  return Success{reply_data(data), {}};
}

Outcome request_send(ActionContext& ctx) {
  Fields f(ctx.body);
  SendCall call = read_send_call(f, ctx.body);
  if (!f.ok()) return f.failure();
  auto store = send_store(ctx);
  auto scope = load_scope(ctx, *store, call);
  if (!scope) return scope.error();
  const sending::Files files = upload_files(ctx);
  auto prepared = prepare_for(call, *scope, sending::SendValues::fresh(), &files);
  if (!prepared) return prepared.error();

  const std::int64_t me = ctx.me().id;
  const std::vector<std::string> withheld = sending::scrub_list(*prepared, scope->sources);
  auto stopped = [&](const outbound::Failure& why) {
    ordered_json outcome = sending::stopped_outcome_json(*prepared, why, store->usage(me));
    sending::scrub_json(outcome, withheld);
    return Success{reply_data(outcome), {}};
  };
  if (auto sendable = sending::check_sendable(*prepared); !sendable) return stopped(sendable.error());
  if (auto within = check_daily_limit(store->usage(me)); !within) return stopped(within.error());

  // The exchange waits on the target outside the action slots; the rest follows it.
  auto sent = std::make_shared<SentRequest>(SentRequest{call, std::move(*scope), std::move(*prepared), withheld});
  return after_exchange(ctx, sending::outbound_request(sent->prepared), target_policy(ctx),
                        [sent](ActionContext& next, const outbound::Outcome& exchange) -> Outcome {
                          return record_send(next, *sent, exchange);
                        });
}

Outcome request_history_store(ActionContext& ctx) {
  LargeSendRelease release;
  release.count(ctx.raw_body.size());
  Fields f(ctx.body);
  SendCall call = read_send_call(f, ctx.body);
  const std::string via = f.text("via");
  if (f.ok() && via != "desktop" && via != "agent") f.add("via", "The via field must be \"desktop\" or \"agent\".");
  if (!f.ok()) return f.failure();
  auto store = send_store(ctx);
  auto scope = load_scope(ctx, *store, call);
  if (!scope) return scope.error();
  // The values of the prepare that went out; without them the entry is prepared anew.
  const json given = ctx.body.value("send_values", json());
  const sending::SendValues values = sending::SendValues::from_json(given).value_or(sending::SendValues::fresh());
  auto prepared = prepare_for(call, *scope, values, nullptr);
  if (!prepared) return prepared.error();
  auto record = sending::local_history(*call.request, *prepared, ctx.body.value("response", json()),
                                       ctx.body.value("error", json()), via);
  if (!record) return field_failure("response", record.error());
  sending::scrub_history(*record, sending::history_scrub_list(*prepared, scope->sources));

  // A local send counts once it brings a response: a report of an error alone does not say
  // whether anything went out (an unknown method never did).
  const std::int64_t me = ctx.me().id;
  Transaction tx(ctx.db);
  const std::int64_t history_id = store->add_history(origin_of(ctx, call, *scope), *record);
  const sending::Usage usage = record->status ? store->count_send(me) : store->usage(me);
  tx.commit();
  ordered_json data;
  data["sent"] = sending::sent_json(*prepared);
  sending::scrub_json(data["sent"], sending::scrub_list(*prepared, scope->sources));
  data["history_id"] = history_id;
  data["usage"] = sending::usage_json(usage);
  return Success{reply_data(data), {}};
}

Outcome environment_script_values(ActionContext& ctx) {
  Fields f(ctx.body);
  const std::int64_t workspace_id = f.id("workspace_id");
  const std::optional<std::int64_t> environment_id = f.optional_id("environment_id", Fields::Zero::MeansNone);
  auto writes = sending::read_script_writes(ctx.body.value("set", json()), ctx.body.value("unset", json()));
  if (f.ok() && !writes) f.add("set", writes.error());
  if (!f.ok()) return f.failure();

  auto store = send_store(ctx);
  Transaction tx(ctx.db);
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  if (environment_id && !store->has_environment(workspace_id, *environment_id)) {
    return fail(ApiError::NotFound, std::string(kNoSuchEnvironment));
  }
  const std::set<std::string, std::less<>> existing = store->variable_names(workspace_id, environment_id);
  const auto may_add = mine->role >= Role::Editor ? sending::MayAdd::Yes : sending::MayAdd::No;
  const sending::WritePlan plan = sending::plan_script_writes(*writes, existing, may_add);
  std::map<std::string, std::string> set;
  std::vector<std::string> unset;
  for (const auto& [name, value] : plan.current) {
    if (value) {
      set.emplace(name, *value);
    } else {
      unset.push_back(name);
    }
  }
  bool hidden_changed = false;
  if (!set.empty() || !unset.empty()) {
    auto hidden = hidden_own_values(ctx, workspace_id, environment_id);
    store->write_current_values(workspace_id, environment_id, ctx.me().id, set, unset);
    hidden_changed = hidden_own_values(ctx, workspace_id, environment_id) != hidden;
  }
  json added = json::array();
  for (const auto& [name, value] : plan.added) added.push_back(name);
  if (!plan.added.empty()) store->add_variables(workspace_id, environment_id, ctx.me().id, plan.added);
  tx.commit();
  // A token a script keeps in a secret variable is masked on the workspace's public pages.
  if (hidden_changed) publish_docs_secrets_change(ctx, workspace_id);
  return Success{{{"added", std::move(added)}, {"skipped", plan.skipped}}, {}};
}

Outcome request_oauth2_token(ActionContext& ctx) {
  Fields f(ctx.body);
  const std::int64_t workspace_id = f.id("workspace_id");
  const std::optional<std::int64_t> environment_id = f.optional_id("environment_id", Fields::Zero::MeansNone);
  const json& auth = object_field(f, ctx.body, "auth", true);
  const json& oauth2 = object_field(f, auth, "oauth2", f.ok());
  if (!f.ok()) return f.failure();

  auto store = send_store(ctx);
  auto mine = require_role(ctx, workspace_id, Role::Viewer);
  if (!mine) return mine.error();
  auto rows = stored_rows(ctx, *store, workspace_id, environment_id);
  if (!rows) return rows.error();
  const sending::Sources sources = sending::make_sources(json::object(), rows->first, rows->second, access_of(*mine));

  auto refused = [](std::string message) {
    Success answer{nullptr, std::move(message)};
    answer.status = false;
    return answer;
  };
  auto call = sending::prepare_token_request(oauth2, sources, sending::SendValues::fresh());
  if (!call) return refused(call.error());
  // The endpoint would receive the clear secret, and the token it answers stands for it.
  if (call->withheld) {
    return refused("Getting this token needs secret values that are hidden from viewers. Ask an editor to get it.");
  }
  // The token endpoint is waited for outside the action slots.
  return after_exchange(ctx, std::move(call->request), target_policy(ctx),
                        [refused](ActionContext&, const outbound::Outcome& exchange) -> Outcome {
                          auth::TokenReply reply = auth::read_token_reply(exchange);
                          if (!reply.ok) return refused(reply.message);
                          json data = {{"access_token", reply.access_token}};
                          data["expires_in"] = reply.expires_in ? json(*reply.expires_in) : json();
                          Success answer{std::move(data), "Access token received."};
                          answer.status = true;
                          return answer;
                        });
}

}  // namespace velmora::backend
