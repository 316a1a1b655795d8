#include "agent/local_agent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "agent/routes.h"
#include "base/thread_start.h"
#include "limits/limits.h"

namespace velmora {

namespace agent {

namespace {

// The accept thread's body: receives requests, answers the quick ones and gives the others to
// the pool, until receiving fails; the server is released with it, which ends the listening,
// and the pool with it, whose busy workers answer their requests before they end.
void agent_accept_loop(Server server, const AgentServing& serving) {
  WorkerPool pool(serving.pool);
  // Shared with the jobs, which may outlive this loop.
  const auto handler = std::make_shared<const RequestHandler>(serving.handler);
  for (;;) {
    Result<IncomingRequest> received = server.receive();
    if (!received) return;
    auto slow = std::make_shared<std::optional<IncomingRequest>>();
    if (!serving.at_once) {
      slow->emplace(std::move(received.value()));
    } else {
      try {
        if (std::optional<IncomingRequest> given = serving.at_once(std::move(received.value()))) {
          slow->emplace(std::move(*given));
        }
      } catch (...) {
        // The request was released unanswered and got the empty 500; the loop goes on.
      }
    }
    if (!*slow) continue;
    const bool taken = pool.submit([slow, handler] {
      IncomingRequest own = std::move(**slow);
      slow->reset();
      (*handler)(std::move(own));
    });
    // A job that was not taken is dropped unrun, so the request is still here to answer.
    if (!taken && *slow) answer_busy(std::move(**slow));
  }
}

}  // namespace

AgentServing program_serving() {
  AgentServing serving{handle_agent_request, answer_at_once};
  serving.takes_body = takes_body;
  return serving;
}

std::uint16_t start_agent(const std::string& host, std::uint16_t port, StartRecord& record, AgentServing serving) {
  Result<Server> server = Server::listen(host, port, serving.limits, serving.takes_body);
  if (!server) {
    record.record("The local agent could not start on port " + std::to_string(port) + ": " + server.error());
    return 0;
  }
  const std::uint16_t bound = server->port();
  auto owned = std::make_shared<Server>(std::move(server.value()));
  const int error = start_thread(
      [owned, serving = std::move(serving)]() mutable {
        Server own = std::move(*owned);
        owned.reset();
        agent_accept_loop(std::move(own), serving);
      },
      {kAgentThreadStack});
  if (error != 0) {
    std::fprintf(stderr, "failed to spawn the local agent's thread: %s\n", std::strerror(error));
    std::abort();
  }
  record.record(std::nullopt);
  return bound;
}

}  // namespace agent

void start_local_agent() {
  agent::start_agent("127.0.0.1", kAgentPort, agent::agent_start_error(), agent::program_serving());
}

AgentStatus agent_status() {
  AgentStatus status;
  status.port = kAgentPort;
  if (const std::optional<std::string>* recorded = agent::agent_start_error().read()) {
    status.error = *recorded;
  }
  status.running = !status.error;
  return status;
}

std::string write_agent_status(const AgentStatus& status) {
  nlohmann::ordered_json value;
  value["running"] = status.running;
  value["port"] = status.port;
  value["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmora
