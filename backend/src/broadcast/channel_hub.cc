/*
 * Keeps who is connected, what each connection is subscribed to and which users are present, and
 * turns client messages and backend calls into frames and closes on the Outbox. A connection
 * enters through opened(), changes its channels through received(), and leaves through closed(),
 * which drop() also uses when the hub ends it. A subscription is recorded twice, in the socket's
 * channel set and in the channel's socket set, and the two must change together. m_listened
 * repeats the channel names under a mutex, so other threads can ask without touching the maps.
 */
#include "broadcast/channel_hub.h"

#include "broadcast/connect_path.h"
#include "broadcast/frames.h"
#include "broadcast/limits.h"
#include "broadcast/signature.h"
#include "broadcast/socket_id.h"

#include <algorithm>
#include <optional>

namespace velmora::backend {

namespace {

using nlohmann::json;

constexpr int kProtocolVersion = 7;

// Close codes of the protocol: 4000-4099 tell the client not to reconnect,
// 4200-4299 to reconnect at once.
constexpr std::uint16_t kApplicationDoesNotExist = 4001;
constexpr std::uint16_t kUnsupportedProtocol = 4007;
constexpr std::uint16_t kPongNotReceived = 4201;
constexpr std::uint16_t kReconnect = 4200;
constexpr const char* kAccessChanged = "Access changed; reconnect";

enum class ChannelKind { Public, Private, Presence };

ChannelKind kind_of(std::string_view name) {
  if (name.starts_with("presence-")) return ChannelKind::Presence;
  if (name.starts_with("private-")) return ChannelKind::Private;
  return ChannelKind::Public;
}

// The protocol allows letters, digits and "_-=@,.;" in channel names.
bool valid_channel_name(std::string_view name) {
  // The length is counted in bytes, which equals characters here because the test below admits
  // ASCII only.
  if (name.empty() || name.size() > kMaxChannelName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-=@,.;").find(c) != std::string_view::npos;
  });
}

// A presence member's id as the text the member list is keyed by.
std::optional<std::string> user_id_text(const json& value) {
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
    return value.get<std::string>();
  }
  // An integer becomes its decimal text, so 7 and "7" name the same member. Other types, such as
  // 1.5 or true, and the empty string give no id.
  if (value.is_number_integer()) return value.dump();
  return std::nullopt;
}

// A missing member and one that is not a string both read as empty, so callers need a single check
// for either.
std::string text_member(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

ChannelHub::ChannelHub(HubSettings settings, Outbox& outbox) : m_settings(std::move(settings)), m_outbox(outbox) {}

void ChannelHub::opened(ConnectionId id, std::string_view target, Clock::time_point now) {
  const auto path = read_connect_path(target);
  // A refused connection is never put in m_sockets, so later messages from it are ignored and its
  // closed() does nothing.
  if (!path || path->app_key != m_settings.app_key) {
    m_outbox.send(id, error_frame(kApplicationDoesNotExist, "Application does not exist"));
    m_outbox.close(id, kApplicationDoesNotExist, "Application does not exist");
    return;
  }
  // An absent protocol is an empty optional, which compares unequal to 7, so it is refused like a
  // wrong number.
  if (path->protocol != kProtocolVersion) {
    m_outbox.send(id, error_frame(kUnsupportedProtocol, "Unsupported protocol version"));
    m_outbox.close(id, kUnsupportedProtocol, "Unsupported protocol version");
    return;
  }

  Socket socket;
  socket.id = new_socket_id();
  socket.last_heard = now;
  // Rounded up to whole seconds and kept at 1 or more: 1500 ms is announced as 2, and 0 ms as 1.
  // Rounding down would tell clients a shorter time than the one sweep() applies.
  const auto timeout_s = std::chrono::ceil<std::chrono::seconds>(m_settings.activity_timeout).count();
  m_outbox.send(id, connection_established_frame(socket.id, static_cast<int>(std::max<std::int64_t>(timeout_s, 1))));
  // Has to come before the next line, which moves the socket and its id away.
  m_by_socket_id.emplace(socket.id, id);
  m_sockets.emplace(id, std::move(socket));
}

void ChannelHub::received(ConnectionId id, std::string_view payload, Payload kind, Clock::time_point now) {
  const auto found = m_sockets.find(id);
  if (found == m_sockets.end()) return;  // refused at open and closing
  Socket& socket = found->second;
  // Done before the payload is looked at, so even a binary or malformed message proves the client
  // alive and cancels a pending ping.
  socket.last_heard = now;
  socket.pinged = false;

  if (kind == Payload::Binary) {
    m_outbox.send(id, error_frame(std::nullopt, "Binary messages are not supported"));
    return;
  }
  const auto message = read_client_message(payload);
  if (!message) {
    m_outbox.send(id, error_frame(std::nullopt, "Invalid message format"));
    return;
  }

  if (message->event == "pusher:ping") {
    m_outbox.send(id, pong_frame());
  } else if (message->event == "pusher:pong") {
    // Already counted as activity above.
  } else if (message->event == "pusher:subscribe") {
    subscribe(id, socket, message->data);
  } else if (message->event == "pusher:unsubscribe") {
    const std::string channel = message->data.is_object() ? text_member(message->data, "channel") : std::string();
    if (channel.empty()) {
      m_outbox.send(id, error_frame(std::nullopt, "Unsubscribe needs a channel name"));
      return;
    }
    unsubscribe(id, socket, channel);
  } else {
    m_outbox.send(id, error_frame(std::nullopt, "Unsupported event"));
  }
}

// Checks everything before changing any state, so a refused subscription leaves no channel, member
// or listened name behind. A client that is refused stays connected and gets an error frame.
void ChannelHub::subscribe(ConnectionId id, Socket& socket, const json& data) {
  const std::string name = data.is_object() ? text_member(data, "channel") : std::string();
  if (name.empty()) {
    m_outbox.send(id, error_frame(std::nullopt, "Subscribe needs a channel name"));
    return;
  }
  if (!valid_channel_name(name)) {
    m_outbox.send(id, subscription_error_frame(name, "SubscriptionError", "Invalid channel name", 400));
    return;
  }

  const ChannelKind kind = kind_of(name);
  std::string user_id;
  json user_info;
  if (kind != ChannelKind::Public) {
    const std::string channel_data = kind == ChannelKind::Presence ? text_member(data, "channel_data") : std::string();
    // The signature covers the socket id, the channel and, for presence, the exact channel_data
    // text. That is why the user id can be read from channel_data below: changing it would change
    // the expected signature. Private channels sign with empty channel data.
    const std::string expected =
        m_settings.app_key + ":" + channel_signature(m_settings.secret, socket.id, name, channel_data);
    if (!signatures_match(expected, text_member(data, "auth"))) {
      m_outbox.send(id, subscription_error_frame(name, "AuthError", "Invalid signature", 401));
      return;
    }
    if (kind == ChannelKind::Presence) {
      // With exceptions off, bad JSON gives a discarded value that is not an object, so it ends in
      // the error reply below instead of a throw.
      const json member = json::parse(channel_data, nullptr, false);
      const auto member_id =
          member.is_object() && member.contains("user_id") ? user_id_text(member["user_id"]) : std::nullopt;
      if (!member_id) {
        m_outbox.send(id, subscription_error_frame(name, "AuthError", "Invalid channel data", 400));
        return;
      }
      user_id = *member_id;
      user_info = member.value("user_info", json());
    }
  }

  auto [entry, opened] = m_channels.try_emplace(name);
  // True only for the first subscriber, which is when the name must join m_listened. The lock is
  // for the threads that read the set; m_channels itself needs none.
  if (opened) {
    std::lock_guard lock(m_listened_mutex);
    m_listened.insert(name);
  }
  Channel& channel = entry->second;
  // Subscribing again is answered with success but skips the member bookkeeping: the socket would
  // otherwise be listed twice for its user, and a single leave() can record only one departure.
  // The member entry of the first subscription stays, even if the new request names another user.
  const bool already = !socket.channels.insert(name).second;
  channel.sockets.insert(id);
  if (kind == ChannelKind::Presence && !already) {
    // If user 7 opens two sockets, the first creates the member and is announced; the second is
    // only appended, and the info given first is kept.
    auto [member, first_socket] = channel.members.try_emplace(user_id, Member{user_info, {}});
    member->second.sockets.push_back(id);
    channel.member_of[id] = user_id;
    if (first_socket) {
      const std::string added = member_added_frame(name, user_id, user_info);
      for (const ConnectionId other : channel.sockets) {
        if (other != id) m_outbox.send(other, added);
      }
    }
  }

  std::string succeeded = "{}";
  if (kind == ChannelKind::Presence) {
    // Built after the join, so the list includes the subscriber itself, which is why it was left
    // out of the announcement above.
    json hash = json::object();
    for (const auto& [member_id, member] : channel.members) hash[member_id] = member.info;
    succeeded = presence_subscription_data(hash);
  }
  m_outbox.send(id, subscription_succeeded_frame(name, succeeded));
}

void ChannelHub::unsubscribe(ConnectionId id, Socket& socket, const std::string& channel) {
  if (socket.channels.erase(channel) > 0) leave(id, channel);
}

// Updates only the channel's side and leaves the socket's own channel set alone, because closed()
// is walking that set while it calls here.
void ChannelHub::leave(ConnectionId id, const std::string& name) {
  const auto found = m_channels.find(name);
  if (found == m_channels.end()) return;
  Channel& channel = found->second;
  channel.sockets.erase(id);

  const auto membership = channel.member_of.find(id);
  if (membership != channel.member_of.end()) {
    // Copied because the next line destroys the string, and the id is still needed for the look-up
    // and the frame.
    const std::string user_id = membership->second;
    channel.member_of.erase(membership);
    auto member = channel.members.find(user_id);
    std::erase(member->second.sockets, id);
    if (member->second.sockets.empty()) {
      channel.members.erase(member);
      const std::string removed = member_removed_frame(name, user_id);
      for (const ConnectionId other : channel.sockets) m_outbox.send(other, removed);
    }
  }
  // The last one out removes the channel from both containers, keeping m_listened equal to the
  // names in m_channels. The erase comes last since channel refers into that entry.
  if (channel.sockets.empty()) {
    {
      std::lock_guard lock(m_listened_mutex);
      m_listened.erase(name);
    }
    m_channels.erase(found);
  }
}

bool ChannelHub::listened(std::string_view channel) const {
  std::lock_guard lock(m_listened_mutex);
  return m_listened.find(channel) != m_listened.end();
}

bool ChannelHub::listened_under(std::string_view prefix) const {
  std::lock_guard lock(m_listened_mutex);
  // Names sharing a prefix sort next to each other, starting at the first name not below the
  // prefix, so testing that one name is enough. With "docs.a" and "private-x", the prefix
  // "private-" lands on "private-x".
  auto first = m_listened.lower_bound(prefix);
  return first != m_listened.end() && std::string_view(*first).starts_with(prefix);
}

void ChannelHub::closed(ConnectionId id) {
  const auto found = m_sockets.find(id);
  if (found == m_sockets.end()) return;
  for (const std::string& channel : found->second.channels) leave(id, channel);
  m_by_socket_id.erase(found->second.id);
  m_sockets.erase(found);
}

// A later closed() for the same id finds nothing and returns, so the members are not told twice
// that a user left.
void ChannelHub::drop(ConnectionId id, std::uint16_t code, const std::string& reason) {
  // Forget the socket now: a dead peer may take a while to finish the closing handshake.
  closed(id);
  m_outbox.close(id, code, reason);
}

void ChannelHub::publish(std::string_view channel, std::string_view event, std::string_view data,
                         std::string_view except_socket_id) {
  const auto found = m_channels.find(channel);
  if (found == m_channels.end()) return;
  ConnectionId skipped = 0;  // connection ids start at 1
  if (!except_socket_id.empty()) {
    // An id that is no longer connected leaves skipped at 0, so every subscriber gets the event.
    const auto sender = m_by_socket_id.find(std::string(except_socket_id));
    if (sender != m_by_socket_id.end()) skipped = sender->second;
  }
  const std::string frame = event_frame(channel, event, data);
  // Walks the live set, so the Outbox's send must not call back into closed() before it returns.
  for (const ConnectionId id : found->second.sockets) {
    if (id != skipped) m_outbox.send(id, frame);
  }
}

void ChannelHub::sweep(Clock::time_point now) {
  const auto timeout = m_settings.activity_timeout;
  std::vector<ConnectionId> silent;
  for (auto& [id, socket] : m_sockets) {
    const auto quiet = now - socket.last_heard;
    // Both spans count from the last message: with 30 s, the ping goes out at the first sweep from
    // 30 s on and the close at the first from 60 s on. A client not yet pinged is pinged first,
    // however late the sweep runs.
    if (socket.pinged && quiet >= 2 * timeout) {
      silent.push_back(id);
    } else if (!socket.pinged && quiet >= timeout) {
      socket.pinged = true;
      m_outbox.send(id, ping_frame());
    }
  }
  // Dropped after the loop because drop() erases from the map being walked.
  for (const ConnectionId id : silent) drop(id, kPongNotReceived, "Pong reply not received");
}

void ChannelHub::tag(std::string_view socket_id, const std::vector<std::string>& tags) {
  const auto found = m_by_socket_id.find(std::string(socket_id));
  if (found == m_by_socket_id.end()) return;
  // The look-up cannot fail, since both maps gain and lose a connection together.
  Socket& socket = m_sockets.at(found->second);
  for (const auto& tag : tags) {
    // Once the socket is full, the remaining tags are left out without notice, and end_tag() will
    // not find the socket by them.
    if (socket.tags.size() >= kMaxSocketTags) break;
    socket.tags.insert(tag);
  }
}

void ChannelHub::end_member(std::string_view channel, std::string_view user_id) {
  const auto found = m_channels.find(channel);
  if (found == m_channels.end()) return;
  const auto member = found->second.members.find(std::string(user_id));
  if (member == found->second.members.end()) return;
  end(std::vector<ConnectionId>(member->second.sockets));
}

void ChannelHub::end_channel(std::string_view channel) {
  const auto found = m_channels.find(channel);
  if (found == m_channels.end()) return;
  end(std::vector<ConnectionId>(found->second.sockets.begin(), found->second.sockets.end()));
}

void ChannelHub::end_tag(std::string_view tag) {
  std::vector<ConnectionId> tagged;
  for (const auto& [id, socket] : m_sockets) {
    if (socket.tags.find(tag) != socket.tags.end()) tagged.push_back(id);
  }
  end(tagged);
}

// `ids` is a copy: each drop changes the channels the ids came from.
void ChannelHub::end(const std::vector<ConnectionId>& ids) {
  for (const ConnectionId id : ids) drop(id, kReconnect, kAccessChanged);
}

std::string ChannelHub::new_socket_id() const {
  // Ids must be unique among open connections, because publish() and tag() find a connection by
  // this text alone.
  std::string id = random_socket_id();
  while (m_by_socket_id.contains(id)) id = random_socket_id();
  return id;
}

}  // namespace velmora::backend
