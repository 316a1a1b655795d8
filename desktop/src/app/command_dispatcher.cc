/*
 * Maps a command name to its work and returns whether the name was known. agent_status is answered
 * on the spot; the sending and updater commands go through start_task, which moves the call into a
 * task and turns an escaping exception into a rejection. Inside the task, the handler resolves
 * with a written result or rejects with an error text.
 */
#include "app/command_dispatcher.h"

#include <optional>
#include <utility>

#include "agent/local_agent.h"
#include "app/task_runtime.h"
#include "app/updater_plugin.h"
#include "records/record_json.h"
#include "sender/sender.h"
#include "update/updater.h"

namespace velmora {
namespace {

using platform::Invocation;
using platform::Reply;

constexpr std::string_view kSendHttpArgs = "invalid args `req` for command `send_http`: ";

// The body (text or base64) leaves the record and travels beside it, so the page's bridge
// puts it back in its place without a 10 MiB body ever being escaped or parsed.
std::optional<platform::LongText> body_beside(HttpResponse& response) {
  for (auto [member, body] : {std::pair{"body", &response.body}, std::pair{"body_base64", &response.body_base64}}) {
    if (*body) {
      platform::LongText beside{member, std::move(**body)};
      // Moving the string out leaves the optional engaged, so it is reset to count as absent when
      // the record is written.
      body->reset();
      return beside;
    }
  }
  return std::nullopt;
}

void send_http(const nlohmann::json& args, const Reply& reply) {
  const auto req = args.is_object() ? args.find("req") : args.end();
  // Non-object args, null included, get the same missing-key rejection as an object without req.
  if (!args.is_object() || req == args.end()) {
    reply.reject(std::string(kSendHttpArgs) + "command send_http missing required key req");
    return;
  }
  Result<HttpRequest> request = http_request_from_value(*req);
  if (!request) {
    reply.reject(std::string(kSendHttpArgs) + request.error());
    return;
  }
  Result<HttpResponse> response = send_request(std::move(*request));
  if (response) {
    // Must come before write_http_response, which would otherwise still find the body in the
    // record.
    std::optional<platform::LongText> body = body_beside(*response);
    reply.resolve(write_http_response(*response), std::move(body));
  } else {
    reply.reject(response.error());
  }
}

// On nullptr the call has already been rejected, so callers just return.
const UpdaterConfig* updater_config(const Invocation& call, const Reply& reply) {
  const UpdaterConfig* config = call.app.plugin_state<UpdaterConfig>(kUpdaterPluginName);
  if (!config) reply.reject("The updater is not available.");
  return config;
}

void update_check_task(const Invocation& call) {
  const UpdaterConfig* config = updater_config(call, call.reply);
  if (!config) return;
  Result<std::optional<UpdateInfo>> result = update_check(*config);
  if (result) {
    call.reply.resolve(write_update_check_result(*result));
  } else {
    call.reply.reject(result.error());
  }
}

void update_install_task(const Invocation& call) {
  const UpdaterConfig* config = updater_config(call, call.reply);
  if (!config) return;
  // Whatever update_install returns is sent as a rejection; this path never resolves.
  call.reply.reject(update_install(*config).text);
}

// Moves the call into a task that always answers it, whatever the handler throws, and
// answers it here when no task can be started.
void start_task(Invocation& call, void (*work)(const Invocation&)) {
  // Copied before the call is moved away, since the failure branch below still has to answer.
  const Reply reply = call.reply;
  const int error = spawn_task([call = std::move(call), work] {
    try {
      work(call);
    } catch (const std::exception& e) {
      call.reply.reject(e.what());
    } catch (...) {
      call.reply.reject("The command failed unexpectedly.");
    }
  });
  if (error != 0) reply.reject("The command failed unexpectedly.");
}

}  // namespace

bool command_dispatcher(Invocation& call) {
  // Refers into call, which start_task moves from, so each branch returns without reading it
  // again.
  const std::string& name = call.command;
  if (name == "agent_status") {
    call.reply.resolve(write_agent_status(agent_status()));
    return true;
  }
  if (name == "send_http") {
    start_task(call, [](const Invocation& task) { send_http(task.args, task.reply); });
    return true;
  }
  if (name == "update_check") {
    start_task(call, update_check_task);
    return true;
  }
  if (name == "update_install") {
    start_task(call, update_install_task);
    return true;
  }
  // An unknown name leaves the call unmoved and unanswered for the caller.
  return false;
}

}  // namespace velmora
