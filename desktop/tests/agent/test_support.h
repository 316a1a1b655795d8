// Helpers for the agent's tests: a raw loopback client and a test agent on a free port.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/local_agent.h"

namespace velmora::agent::testing {

// Starts an agent serving as `serving` says on 127.0.0.1 and a free port; returns the port.
std::uint16_t start_test_agent(AgentServing serving);
// The same with `handler` for every request, on the workers.
std::uint16_t start_test_agent(RequestHandler handler);
// The same as the program serves: the real handlers and a pool sized to the machine.
std::uint16_t start_test_agent();

// A client connection to 127.0.0.1:port; reads give up after five seconds.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(std::string_view bytes);
  // Everything until the server closes the connection.
  std::string read_to_end();
  // One reply: the head and, unless `bodiless`, the body framed by its length or chunked.
  std::string read_reply(bool bodiless = false);
  // True when the server has closed the connection (reads end) within a second.
  bool closed_by_server();
  // True when the server has written or closed within `wait`.
  bool readable_within(std::chrono::milliseconds wait);

 private:
  bool fill();
  int m_fd;
  std::string m_buffer;
};

// Sends `request` on a new connection and returns everything until the server closes it.
std::string round_trip(std::uint16_t port, std::string_view request);

// Replaces the value of every "Date" header with "<date>" after checking that it has the
// IMF-fixdate form; a Date that does not have it is left as it is (and fails the comparison).
std::string normalise_dates(const std::string& reply);

// One reply taken apart: the status line, the headers in order and the body (chunks joined).
struct ParsedReply {
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of the first header named `name` (exact case), or "<none>".
  std::string header(std::string_view name) const;
};
ParsedReply parse_reply(const std::string& raw);

// The CORS set that an accepted origin's reply carries, as it appears on the wire.
std::string cors_lines(std::string_view origin);

}  // namespace velmora::agent::testing
