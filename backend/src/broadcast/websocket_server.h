// The websocket layer of the broadcast service, on Boost.Beast.
//
// Binds one listening socket on an io_context that its owner runs (the backend
// shares one with its HTTP server) and keeps all of its work on one strand of it,
// so the handlers of every connection's open, text or binary message and close
// run one at a time, whichever thread runs them. send() and close() are for those
// handlers; post() is how any other thread gets work onto the strand. Messages above the size cap close the connection
// with 1009; broken frames close it with the code RFC 6455 gives (1002, 1007). The upgrade request must arrive within
// kHandshakeDeadline. Connections are capped per client address and in total: beyond either, the upgrade request is
// answered 503 and the connection closed, and while too many are being refused at once the rest are closed unanswered.
// When the process is out of descriptors, accepting pauses briefly instead of spinning.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace velmora::backend {

using ConnectionId = std::uint64_t;

enum class Payload { Text, Binary };

struct WebsocketHandlers {
  std::function<void(ConnectionId, const std::string& target)> opened;
  std::function<void(ConnectionId, const std::string& payload, Payload)> received;
  std::function<void(ConnectionId)> closed;
  std::function<void()> tick;  // every tick interval while the server runs
};

struct WebsocketLimits {
  std::size_t max_message;  // bytes of one client message
  std::size_t max_connections;
  std::size_t max_connections_per_address;
  std::size_t max_refused;  // refused connections being answered at once
};

class WebsocketServer {
 public:
  WebsocketServer(boost::asio::io_context& loop, WebsocketHandlers handlers, WebsocketLimits limits,
                  std::chrono::milliseconds tick_interval);
  ~WebsocketServer();
  WebsocketServer(const WebsocketServer&) = delete;
  WebsocketServer& operator=(const WebsocketServer&) = delete;

  // Binds host:port (0 picks a free port), starts accepting and returns the bound
  // port. Throws std::runtime_error with the reason when binding fails. Call once,
  // before the loop runs.
  std::uint16_t start(const std::string& host, std::uint16_t port);

  // Stops listening and closes every connection (1001); the handlers are not called
  // again. Any thread: the stop runs on the strand (at once when called there).
  // Safe to call twice. The destructor stops too, and must run when no thread
  // runs the loop any more.
  void stop();

  // Runs `task` on the strand; dropped once the server has stopped.
  void post(std::function<void()> task);

  void send(ConnectionId id, const std::string& text);
  void close(ConnectionId id, std::uint16_t code, const std::string& reason);

  // What the server and its connections share; opaque outside the source file.
  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace velmora::backend
