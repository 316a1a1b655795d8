#include "agent/local_agent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "agent/routes.h"
#include "agent/server.h"
#include "base/limits.h"
#include "base/thread_start.h"

namespace velmora {

namespace agent {

namespace {

// The accept thread's body: receives requests and gives each a thread of its own, until
// receiving fails; the server is released with it, which ends the listening.
void agent_accept_loop(Server server, const RequestHandler& handler) {
  for (;;) {
    Result<IncomingRequest> received = server.receive();
    if (!received) return;
    auto request = std::make_shared<IncomingRequest>(std::move(received.value()));
    // When no thread can be started the request is released here, unanswered: it gets the 500.
    start_thread(
        [request, handler]() mutable {
          IncomingRequest own = std::move(*request);
          request.reset();
          handler(std::move(own));
        },
        {kAgentThreadStack});
  }
}

}  // namespace

std::uint16_t start_agent(const std::string& host, std::uint16_t port, StartRecord& record, RequestHandler handler) {
  Result<Server> server = Server::listen(host, port);
  if (!server) {
    record.record("The local agent could not start on port " + std::to_string(port) + ": " + server.error());
    return 0;
  }
  const std::uint16_t bound = server->port();
  auto owned = std::make_shared<Server>(std::move(server.value()));
  const int error = start_thread(
      [owned, handler = std::move(handler)]() mutable {
        Server own = std::move(*owned);
        owned.reset();
        agent_accept_loop(std::move(own), handler);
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
  agent::start_agent("127.0.0.1", kAgentPort, agent::agent_start_error(), agent::handle_agent_request);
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
