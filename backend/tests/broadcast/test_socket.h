// A real websocket client for the broadcast tests, on its own thread.
//
// Kept to C++17 like the server's websocket wrapper: websocketpp 0.8 compiles
// only that way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora::backend::testing {

struct CloseNotice {
  std::uint16_t code;
  std::string reason;
};

class TestSocket {
 public:
  // Opens ws://127.0.0.1:<port><target>; throws std::runtime_error when the
  // connection is not open within five seconds.
  TestSocket(std::uint16_t port, const std::string& target);
  ~TestSocket();
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  void send_text(const std::string& text);
  void send_binary(const std::string& bytes);

  // The next message received, or nullopt when none comes within `timeout`.
  std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // The server's close code and reason once the connection has closed, or
  // nullopt when it is still open after `timeout`.
  std::optional<CloseNotice> closed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::backend::testing
