// The websocket layer of the broadcast service: a thin seam over websocketpp.
//
// Binds one listening socket, runs the event loop on its own thread, and hands
// each connection's open, text or binary message and close to the handlers,
// always on that loop thread. send() and close() are for the loop thread only;
// post() is how any other thread gets work onto it. Messages above the size cap
// close the connection with 1009. The library's log output is switched off.
//
// This header is kept to C++17 because the websocketpp 0.8 headers compile only
// as C++17; its one source file is built that way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora::backend {

using ConnectionId = std::uint64_t;

enum class Payload { Text, Binary };

struct WebsocketHandlers {
  std::function<void(ConnectionId, const std::string& target)> opened;
  std::function<void(ConnectionId, const std::string& payload, Payload)> received;
  std::function<void(ConnectionId)> closed;
  std::function<void()> tick;  // every tick interval while the server runs
};

class WebsocketServer {
 public:
  WebsocketServer(WebsocketHandlers handlers, std::size_t max_message,
                  std::chrono::milliseconds tick_interval);
  ~WebsocketServer();
  WebsocketServer(const WebsocketServer&) = delete;
  WebsocketServer& operator=(const WebsocketServer&) = delete;

  // Binds host:port (0 picks a free port), starts the loop thread and returns
  // the bound port. Throws std::runtime_error with the reason when binding fails.
  // Call once.
  std::uint16_t start(const std::string& host, std::uint16_t port);

  // Closes every connection (1001), stops listening and joins the loop thread.
  // Any thread but the loop thread; safe to call twice.
  void stop();

  // Runs `task` on the loop thread; dropped once the server has stopped.
  void post(std::function<void()> task);

  void send(ConnectionId id, const std::string& text);
  void close(ConnectionId id, std::uint16_t code, const std::string& reason);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::backend
