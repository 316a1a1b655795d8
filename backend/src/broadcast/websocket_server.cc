#include "broadcast/websocket_server.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::backend {

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Handle = websocketpp::connection_hdl;

// How long stop() waits for the closing handshakes before cutting the loop short.
constexpr std::chrono::seconds kStopGrace{2};

// One faulty handler run must never end the loop thread.
template <class F>
void guarded(F&& body) {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

struct WebsocketServer::Impl {
  WebsocketHandlers handlers;
  std::chrono::milliseconds tick_interval;
  Server server;

  // Loop thread only.
  std::map<Handle, ConnectionId, std::owner_less<Handle>> ids;
  std::map<ConnectionId, Handle> handles;
  ConnectionId next_id = 1;
  Server::timer_ptr timer;
  bool stopping = false;

  std::mutex lifecycle;  // guards started and stopped
  bool started = false;
  bool stopped = false;
  std::thread loop;
  std::promise<void> loop_done;

  Impl(WebsocketHandlers h, std::size_t max_message, std::chrono::milliseconds interval)
      : handlers(std::move(h)), tick_interval(interval) {
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    server.init_asio();
    server.set_reuse_addr(true);
    server.set_max_message_size(max_message);
    server.set_open_handler([this](Handle h) { guarded([&] { opened(h); }); });
    server.set_message_handler(
        [this](Handle h, Server::message_ptr message) { guarded([&] { received(h, message); }); });
    server.set_close_handler([this](Handle h) { guarded([&] { forget(h); }); });
    server.set_fail_handler([this](Handle h) { guarded([&] { forget(h); }); });
  }

  void opened(Handle h) {
    const ConnectionId id = next_id++;
    ids[h] = id;
    handles[id] = h;
    handlers.opened(id, server.get_con_from_hdl(h)->get_resource());
  }

  void received(Handle h, const Server::message_ptr& message) {
    const auto found = ids.find(h);
    if (found == ids.end()) return;
    const Payload kind =
        message->get_opcode() == websocketpp::frame::opcode::text ? Payload::Text : Payload::Binary;
    handlers.received(found->second, message->get_payload(), kind);
  }

  void forget(Handle h) {
    const auto found = ids.find(h);
    if (found == ids.end()) return;  // failed before it opened
    const ConnectionId id = found->second;
    ids.erase(found);
    handles.erase(id);
    handlers.closed(id);
  }

  void schedule_tick() {
    timer = server.set_timer(tick_interval.count(), [this](const std::error_code& error) {
      if (error || stopping) return;
      guarded([&] { handlers.tick(); });
      schedule_tick();
    });
  }

  void shut_down() {
    stopping = true;
    if (timer) timer->cancel();
    std::error_code ignored;
    server.stop_listening(ignored);
    std::vector<Handle> open;
    for (const auto& entry : handles) open.push_back(entry.second);
    for (const Handle& h : open) {
      server.close(h, websocketpp::close::status::going_away, "Server stopping", ignored);
    }
  }
};

WebsocketServer::WebsocketServer(WebsocketHandlers handlers, std::size_t max_message,
                                 std::chrono::milliseconds tick_interval)
    : m_impl(std::make_unique<Impl>(std::move(handlers), max_message, tick_interval)) {}

WebsocketServer::~WebsocketServer() { stop(); }

std::uint16_t WebsocketServer::start(const std::string& host, std::uint16_t port) {
  std::lock_guard<std::mutex> lock(m_impl->lifecycle);
  if (m_impl->started) throw std::logic_error("The broadcast server was already started.");
  Server& server = m_impl->server;
  const std::string where = host + ":" + std::to_string(port);

  std::error_code error;
  asio::ip::tcp::resolver resolver(server.get_io_service());
  const auto results = resolver.resolve(host, std::to_string(port), error);
  if (error || results.empty()) {
    throw std::runtime_error("Could not resolve the broadcast address " + where + ": " +
                             error.message());
  }
  server.listen(results.begin()->endpoint(), error);
  if (error) {
    throw std::runtime_error("Could not listen for broadcasts on " + where + ": " +
                             error.message());
  }
  server.start_accept(error);
  const auto bound = server.get_local_endpoint(error);
  if (error) {
    throw std::runtime_error("Could not listen for broadcasts on " + where + ": " +
                             error.message());
  }

  m_impl->started = true;
  m_impl->schedule_tick();
  m_impl->loop = std::thread([impl = m_impl.get()] {
    for (;;) {
      try {
        impl->server.run();
        break;
      } catch (...) {
        // A handler outside guarded() threw; keep serving the other connections.
      }
    }
    impl->loop_done.set_value();
  });
  return bound.port();
}

void WebsocketServer::stop() {
  std::lock_guard<std::mutex> lock(m_impl->lifecycle);
  if (!m_impl->started || m_impl->stopped) return;
  m_impl->stopped = true;
  asio::post(m_impl->server.get_io_service(), [impl = m_impl.get()] {
    guarded([&] { impl->shut_down(); });
  });
  // A peer that never answers the closing handshake must not hold stop() up.
  if (m_impl->loop_done.get_future().wait_for(kStopGrace) != std::future_status::ready) {
    m_impl->server.stop();
  }
  m_impl->loop.join();
}

void WebsocketServer::post(std::function<void()> task) {
  asio::post(m_impl->server.get_io_service(),
             [task = std::move(task)] { guarded([&] { task(); }); });
}

void WebsocketServer::send(ConnectionId id, const std::string& text) {
  const auto found = m_impl->handles.find(id);
  if (found == m_impl->handles.end()) return;
  std::error_code ignored;  // a connection that is going away simply misses the message
  m_impl->server.send(found->second, text, websocketpp::frame::opcode::text, ignored);
}

void WebsocketServer::close(ConnectionId id, std::uint16_t code, const std::string& reason) {
  const auto found = m_impl->handles.find(id);
  if (found == m_impl->handles.end()) return;
  std::error_code ignored;
  m_impl->server.close(found->second, code, reason, ignored);
}

}  // namespace velmora::backend
