// The broadcast service: a websocket server speaking the Pusher channels
// protocol, version 7, at ws://<host>:<port>/app/<app key>?protocol=7.
//
// Clients subscribe to public channels ("docs.<token>") freely, and to
// "private-" and "presence-" channels ("presence-workspace.<id>") with an
// authorisation that the backend's channel-auth route signs with
// channel_signature(). The backend's actions call publish() to send an event
// to a channel's subscribers, leaving out the socket that caused it.
//
// Threads: the service runs on one strand of an io_context that its owner runs
// (the backend's I/O threads, shared with its HTTP server), so its protocol state
// is touched by one handler at a time. publish() and stop() may be called from any
// thread, start() before the context runs; the destructor must run once no thread
// runs the context. Client messages are capped at kMaxClientMessage, connections
// per address and in total as the settings say (limits.h).
#pragma once

#include "broadcast/limits.h"
#include "broadcast/signature.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace velmora::backend {

struct BroadcastSettings {
  std::string host;
  std::uint16_t port;
  std::string app_key;
  std::string secret;
  // Announced to clients; a client silent this long is pinged, and closed when
  // it stays silent as long again.
  std::chrono::milliseconds activity_timeout{30000};
  // Connection caps (limits.h).
  std::size_t max_connections = kMaxWebsockets;
  std::size_t max_connections_per_address = kMaxWebsocketsPerAddress;
  std::size_t max_refused = kMaxRefusedWebsockets;
};

class Broadcaster {
 public:
  Broadcaster(boost::asio::io_context& loop, BroadcastSettings settings);
  ~Broadcaster();
  Broadcaster(const Broadcaster&) = delete;
  Broadcaster& operator=(const Broadcaster&) = delete;

  // Binds host:port (port 0 picks a free one), starts serving and returns the
  // bound port. Throws std::runtime_error with the reason when it cannot bind.
  // Call once.
  std::uint16_t start();

  // Stops listening and closes every connection; returns at once, the closing
  // happens on the strand. Safe to call twice.
  void stop();

  // Sends `event` with `data` (delivered as its JSON text) to every subscriber
  // of `channel`, except the connection whose socket id is `except_socket_id`.
  // Returns at once; delivery happens on the strand. A channel nobody listens to costs
  // the caller one look-up and wakes no thread.
  void publish(const std::string& channel, const std::string& event, const nlohmann::json& data,
               const std::string& except_socket_id = "");

  // Whether the channel has a subscriber, or any channel whose name starts with `prefix`
  // has one (ChannelHub::listened). Any thread.
  bool listened(std::string_view channel) const;
  bool listened_under(std::string_view prefix) const;

  // Access that was given is taken away: the sockets that held it are closed with
  // 4200 (the client reconnects and asks again). Each returns at once and takes
  // effect on the strand after everything published before it.
  //
  // Tags the socket with this id, e.g. with the user and session that authorised it.
  void tag_socket(const std::string& socket_id, std::vector<std::string> tags);
  // The user's sockets in this presence channel.
  void end_member(const std::string& channel, const std::string& user_id);
  // Every socket in the channel.
  void end_channel(const std::string& channel);
  // Every socket carrying the tag.
  void end_tag(const std::string& tag);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace velmora::backend
