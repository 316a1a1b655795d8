/*
 * Joins the websocket server to the channel hub: connection events and a periodic tick go from the
 * server into the hub, and the hub's frames and closes come back through the Outbox that Impl
 * implements. Public calls that use the hub's connection and channel maps are posted to the
 * server, while the two look-ups go straight to the hub, which guards them with a mutex. Posted
 * work holds a plain pointer to Impl, so it must not run once the Broadcaster is destroyed.
 */
#include "broadcast/broadcaster.h"

#include "broadcast/channel_hub.h"
#include "broadcast/limits.h"
#include "broadcast/websocket_server.h"

#include <algorithm>
#include <optional>

namespace velmora::backend {

namespace {

// How often quiet clients are looked for: often enough that a ping goes out
// within a small fraction of the activity timeout.
std::chrono::milliseconds sweep_interval(std::chrono::milliseconds activity_timeout) {
  // The default 30000 ms gives 7500, cut to 5000; 2000 ms gives 500; 40 ms gives 10, raised to 20
  // so that a tiny timeout does not keep the timer spinning.
  return std::clamp(activity_timeout / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(5000));
}

}  // namespace

struct Broadcaster::Impl final : Outbox {
  BroadcastSettings settings;
  ChannelHub hub;
  // Filled in the constructor body, once the handlers that capture this can be built. Declared
  // last, so it is destroyed first, while the hub its handlers call still exists.
  std::optional<WebsocketServer> server;

  // The hub copies from the settings member, not from s, which has been moved from by then; this
  // relies on settings being declared before hub.
  Impl(boost::asio::io_context& loop, BroadcastSettings s)
      : settings(std::move(s)), hub(HubSettings{settings.app_key, settings.secret, settings.activity_timeout}, *this) {
    WebsocketHandlers handlers;
    handlers.opened = [this](ConnectionId id, const std::string& target) {
      hub.opened(id, target, ChannelHub::Clock::now());
    };
    handlers.received = [this](ConnectionId id, const std::string& payload, Payload kind) {
      hub.received(id, payload, kind, ChannelHub::Clock::now());
    };
    handlers.closed = [this](ConnectionId id) { hub.closed(id); };
    handlers.tick = [this] { hub.sweep(ChannelHub::Clock::now()); };
    WebsocketLimits limits{kMaxClientMessage, settings.max_connections, settings.max_connections_per_address,
                           settings.max_refused};
    server.emplace(loop, std::move(handlers), limits, sweep_interval(settings.activity_timeout));
  }

  void send(ConnectionId id, const std::string& frame) override { server->send(id, frame); }
  void close(ConnectionId id, std::uint16_t code, const std::string& reason) override {
    server->close(id, code, reason);
  }
};

Broadcaster::Broadcaster(boost::asio::io_context& loop, BroadcastSettings settings)
    : m_impl(std::make_unique<Impl>(loop, std::move(settings))) {}

Broadcaster::~Broadcaster() = default;

std::uint16_t Broadcaster::start() { return m_impl->server->start(m_impl->settings.host, m_impl->settings.port); }

void Broadcaster::stop() { m_impl->server->stop(); }

void Broadcaster::publish(const std::string& channel, const std::string& event, const nlohmann::json& data,
                          const std::string& except_socket_id) {
  // Checked before the JSON is written, so an event without listeners costs neither the dump nor a
  // post.
  if (!m_impl->hub.listened(channel)) return;
  // Replacing bad UTF-8 keeps publish from throwing into the caller's request.
  std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Everything is captured by value because the work can run after the caller's arguments are
  // gone.
  m_impl->server->post([impl = m_impl.get(), channel, event, text = std::move(text), except_socket_id] {
    impl->hub.publish(channel, event, text, except_socket_id);
  });
}

bool Broadcaster::listened(std::string_view channel) const { return m_impl->hub.listened(channel); }

bool Broadcaster::listened_under(std::string_view prefix) const { return m_impl->hub.listened_under(prefix); }

void Broadcaster::tag_socket(const std::string& socket_id, std::vector<std::string> tags) {
  m_impl->server->post([impl = m_impl.get(), socket_id, tags = std::move(tags)] { impl->hub.tag(socket_id, tags); });
}

void Broadcaster::end_member(const std::string& channel, const std::string& user_id) {
  m_impl->server->post([impl = m_impl.get(), channel, user_id] { impl->hub.end_member(channel, user_id); });
}

void Broadcaster::end_channel(const std::string& channel) {
  m_impl->server->post([impl = m_impl.get(), channel] { impl->hub.end_channel(channel); });
}

void Broadcaster::end_tag(const std::string& tag) {
  m_impl->server->post([impl = m_impl.get(), tag] { impl->hub.end_tag(tag); });
}

}  // namespace velmora::backend
