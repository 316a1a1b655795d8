// A plain TCP client for tests of the HTTP layer: it writes exactly the bytes it is
// given, as fast or as slowly as a test wants, from any loopback source address,
// and reads the replies back as they came.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <thread>

namespace velmora::backend::testing {

struct RawReply {
  int status = 0;                              // 0: the connection ended (or timed out) before a reply
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  nlohmann::json json;          // null when the body is not JSON
  bool after_continue = false;  // a 100 Continue came first
};

class RawClient {
 public:
  // Connects to 127.0.0.1:port from `source` (any 127.x.y.z address works on Linux).
  explicit RawClient(std::uint16_t port, const std::string& source = "127.0.0.1");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Writes all of `bytes`; false when the server closed or reset the connection.
  bool send(std::string_view bytes);

  // Writes `bytes` on a thread of its own (for bodies larger than the socket's
  // buffers); finished by the destructor or read_reply().
  void send_in_background(std::string bytes);

  // Writes one byte every `gap` until everything is sent or the server answers.
  void trickle(std::string_view bytes, std::chrono::milliseconds gap);

  // Reads an interim "100 Continue" and no more; false when none arrives within `timeout`.
  bool read_continue(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The next reply; status 0 when none arrives within `timeout`.
  RawReply read_reply(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // True when the server has closed the connection (reading gives end of file)
  // within `timeout`, after any reply bytes still unread.
  bool closed_by_server(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  bool fill(std::chrono::milliseconds timeout);

  int m_fd = -1;
  std::string m_buffer;
  std::thread m_writer;
};

}  // namespace velmora::backend::testing
