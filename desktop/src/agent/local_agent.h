// The local agent: the loopback HTTP server through which the browser copy of the web client
// sends requests from this machine, and the state that agent_status reports.
//
// start_local_agent is the application's setup hook (main thread, once). It binds
// 127.0.0.1:kAgentPort, starts the one accept thread, and records the outcome once; a failure
// to bind is recorded as text and never stops the program. The accept thread reads each
// request whole, its /send body included, under the server's limits (ServerLimits), answers
// what needs no send itself, without waiting (preflights, /health, refusals), and gives each
// /send to a worker of a pool sized to the machine (WorkerPool); with every worker busy and
// the pool at its cap a /send is answered 503. Workers end with the accept loop once idle.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "agent/incoming_request.h"
#include "agent/server.h"
#include "agent/start_record.h"
#include "agent/worker_pool.h"

namespace velmora {

struct AgentStatus {
  bool running = true;
  std::uint16_t port = 0;
  std::optional<std::string> error;
};

// The setup hook: binds 127.0.0.1:47123 and records the result in agent_start_error.
void start_local_agent();

// The agent's state from the set-once record; `port` is always kAgentPort.
AgentStatus agent_status();

// Compact JSON with the members running, port, error in that order.
std::string write_agent_status(const AgentStatus& status);

namespace agent {

using RequestHandler = std::function<void(IncomingRequest)>;
// Runs on the accepting thread and must not block: answers a request, or gives it back for
// the handler on a worker.
using AtOnce = std::function<std::optional<IncomingRequest>(IncomingRequest)>;

struct AgentServing {
  RequestHandler handler;    // on a worker
  AtOnce at_once = nullptr;  // null: every request goes to a worker
  PoolSize pool = machine_pool_size();
  BodyScreen takes_body = nullptr;  // null: every body is read before its request is handed out
  ServerLimits limits = {};
};

// How the program serves: the real handlers, the body screen, a pool sized to the machine and
// the server's own limits.
AgentServing program_serving();

// start_local_agent on any address and handlers: binds `host`:`port` (0: a free port), starts
// the accept thread and records the outcome in `record`. Returns the bound port, 0 on failure.
std::uint16_t start_agent(const std::string& host, std::uint16_t port, StartRecord& record, AgentServing serving);

}  // namespace agent
}  // namespace velmora
