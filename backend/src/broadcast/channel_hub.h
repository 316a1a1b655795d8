// The broadcast protocol's state: connections, their channels and presence members.
//
// Speaks protocol version 7 on behalf of a websocket layer that reports each
// connection's open, messages and close, and carries out the hub's sends and
// closes through an Outbox. Public channels need no authorisation; "private-"
// and "presence-" channels need "<app key>:<signature>" (see signature.h). A
// presence member is one user: a user with several sockets in a channel is
// announced once and removed when the last of them leaves.
//
// When the backend takes access away, the sockets that had it are closed with
// 4200, which tells the client to reconnect at once: it comes back with a new
// socket id, so it must ask for every authorisation again, and an old signature
// (bound to the old socket id) cannot be replayed. Sockets can carry tags (who
// vouched for them, e.g. a session) so that all of one tag's can be closed.
//
// Not thread-safe: every call comes from the websocket loop thread, except the two that
// tell whether anyone listens, which any thread may ask.
#pragma once

#include "broadcast/websocket_server.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::backend {

// Where the hub's answers go: the websocket layer's send and close.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void send(ConnectionId id, const std::string& frame) = 0;
  virtual void close(ConnectionId id, std::uint16_t code, const std::string& reason) = 0;
};

struct HubSettings {
  std::string app_key;
  std::string secret;
  // Silence after which a client is pinged; a second such span without a word closes it.
  std::chrono::milliseconds activity_timeout;
};

class ChannelHub {
 public:
  using Clock = std::chrono::steady_clock;

  ChannelHub(HubSettings settings, Outbox& outbox);

  // Greets a new connection with its socket id, or refuses it with the
  // protocol's error and close code (unknown app key, unsupported protocol).
  void opened(ConnectionId id, std::string_view target, Clock::time_point now);
  // Handles one client message; anything malformed gets a pusher:error back.
  void received(ConnectionId id, std::string_view payload, Payload kind, Clock::time_point now);
  // Forgets a connection, leaving its channels; unknown ids are ignored.
  void closed(ConnectionId id);

  // Sends `event` with `data` (JSON text) to every subscriber of `channel`
  // except the socket whose id is `except_socket_id`.
  void publish(std::string_view channel, std::string_view event, std::string_view data,
               std::string_view except_socket_id);

  // Whether the channel has a subscriber, or any channel named `prefix`... has one. Any
  // thread. A channel counts from the moment its first subscription is taken, before the
  // client is told it succeeded, so what a caller skips after a false answer could only
  // have reached subscriptions taken after it asked.
  bool listened(std::string_view channel) const;
  bool listened_under(std::string_view prefix) const;

  // Pings clients that went quiet and closes those that stayed quiet after the ping.
  void sweep(Clock::time_point now);

  // Tags the socket with this id (unknown ids are ignored); at most kMaxSocketTags.
  void tag(std::string_view socket_id, const std::vector<std::string>& tags);
  // Closes (4200) the sockets of this presence member of the channel.
  void end_member(std::string_view channel, std::string_view user_id);
  // Closes (4200) every socket subscribed to the channel.
  void end_channel(std::string_view channel);
  // Closes (4200) every socket carrying the tag.
  void end_tag(std::string_view tag);

 private:
  struct Socket {
    std::string id;
    std::set<std::string> channels;
    std::set<std::string, std::less<>> tags;
    Clock::time_point last_heard;
    bool pinged = false;
  };
  struct Member {
    nlohmann::json info;
    std::vector<ConnectionId> sockets;
  };
  struct Channel {
    std::set<ConnectionId> sockets;
    std::map<std::string, Member> members;          // presence: by user id
    std::map<ConnectionId, std::string> member_of;  // presence: socket to user id
  };

  void subscribe(ConnectionId id, Socket& socket, const nlohmann::json& data);
  void unsubscribe(ConnectionId id, Socket& socket, const std::string& channel);
  void leave(ConnectionId id, const std::string& channel);
  void drop(ConnectionId id, std::uint16_t code, const std::string& reason);
  void end(const std::vector<ConnectionId>& ids);
  std::string new_socket_id() const;

  HubSettings m_settings;
  Outbox& m_outbox;
  std::unordered_map<ConnectionId, Socket> m_sockets;
  std::unordered_map<std::string, ConnectionId> m_by_socket_id;
  std::map<std::string, Channel, std::less<>> m_channels;

  // The names of m_channels, for other threads; changed with it, on the loop thread.
  mutable std::mutex m_listened_mutex;
  std::set<std::string, std::less<>> m_listened;
};

}  // namespace velmora::backend
