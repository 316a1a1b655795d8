// Serves the local agent and a loopback target on free ports until killed, and prints
// "agent <port> target <port>" once both listen.
#include <httplib.h>

#include <unistd.h>
#include <cstdio>
#include <thread>

#include "agent/local_agent.h"
#include "agent/routes.h"

int main() {
  httplib::Server target;
  // wrk keeps 64 connections open on the direct run; each holds a pool thread while it lives.
  target.new_task_queue = [] { return new httplib::ThreadPool(256); };
  target.set_keep_alive_max_count(1000000);
  target.set_tcp_nodelay(true);
  target.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  const int target_port = target.bind_to_any_port("127.0.0.1");
  std::thread([&target] { target.listen_after_bind(); }).detach();

  velmora::agent::StartRecord record;
  const std::uint16_t agent_port =
      velmora::agent::start_agent("127.0.0.1", 0, record, velmora::agent::handle_agent_request);
  if (agent_port == 0 || target_port <= 0) {
    std::fprintf(stderr, "could not listen: %s\n",
                 record.read() && *record.read() ? (*record.read())->c_str() : "target");
    return 1;
  }
  std::printf("agent %u target %d\n", agent_port, target_port);
  std::fflush(stdout);
  for (;;) ::pause();
}
