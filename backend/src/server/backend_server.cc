#include "server/backend_server.h"

#include <sodium.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "broadcast/broadcaster.h"
#include "broadcast/limits.h"
#include "core/exchange_pool.h"
#include "core/limits.h"
#include "db/database.h"
#include "db/migrations.h"
#include "httpd/server.h"
#include "mail/outbox.h"
#include "realtime/change_feed.h"
#include "security/password_gate.h"
#include "security/rate_limiter.h"
#include "security/secret_box.h"
#include "security/secret_file.h"
#include "server/cors.h"
#include "server/data_folder.h"
#include "server/descriptor_budget.h"
#include "server/http_routes.h"
#include "server/mock_routes.h"

namespace velmora::backend {

namespace {

// How long stop() lets connections say goodbye before the threads are cut short.
constexpr std::chrono::seconds kStopGrace{2};

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned action_slots() { return std::clamp(cores() * kActionSlotsPerCore, kMinActionSlots, kMaxActionSlots); }

unsigned event_loops() { return std::clamp(cores() * kEventLoopsPerCore, kMinEventLoops, kMaxEventLoops); }

unsigned password_hashes() {
  return std::clamp(cores() / kCoresPerPasswordHash, kMinConcurrentPasswordHashes, kMaxConcurrentPasswordHashes);
}

// One I/O thread's loop: a handler that lets something escape is reported and the
// loop goes on with the other connections.
void run_io(boost::asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      std::cerr << "velmora-backend: an I/O thread caught: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "velmora-backend: an I/O thread caught an unknown exception\n";
    }
  }
}

// The mock listener's slots: enough for that many calls held back by their delay at once
// (each holds a thread, a spare of the mock loops); more wait their turn without holding
// anything of the API's.
constexpr std::size_t kMockSlots = 16;
constexpr std::size_t kMockLoops = 2;

// The caps of the three listeners.
struct ListenerLimits {
  httpd::Limits api;
  httpd::Limits mocks;
  DescriptorShare websockets{kMaxWebsockets, kMaxRefusedWebsockets};
};

void apply(const DescriptorShare& share, httpd::Limits& limits) {
  limits.max_connections = share.connections;
  limits.max_refused_lingering = share.refused;
}

// The HTTP layer's limits with the action slots set from the cores (unless set), and
// every listener's connections kept within its share of the descriptors (the limit
// raised as far as allowed), so a full listener refuses with 503 instead of failing
// to accept, and none can starve another.
ListenerLimits fitted(httpd::Limits limits) {
  if (limits.action_slots == 0) limits.action_slots = action_slots();
  ListenerLimits out{limits, limits};
  out.mocks.action_slots = kMockSlots;
  auto wanted = [](const httpd::Limits& l) { return DescriptorShare{l.max_connections, l.max_refused_lingering}; };
  auto budget = descriptor_budget(raise_descriptor_limit(), wanted(out.api), out.websockets, wanted(out.mocks));
  if (!budget) return out;
  apply(budget->api, out.api);
  apply(budget->mocks, out.mocks);
  out.websockets = budget->websockets;
  return out;
}

// The broadcast secret: from the operator's file, else the environment, else the
// data folder's own.
Result<std::string> broadcast_secret(const Settings& settings, const DataFolder& folder) {
  if (settings.broadcast_secret_file) return read_secret_file(*settings.broadcast_secret_file);
  if (const char* value = std::getenv(kBroadcastSecretVariable); value && *value) return std::string(value);
  return load_or_create_secret(folder.root / "broadcast-secret");
}

}  // namespace

// Members are destroyed bottom-up, once no thread runs the I/O contexts: the HTTP
// servers first, the I/O contexts last.
struct BackendServer::Impl {
  boost::asio::io_context io;  // the broadcast service's
  httpd::EventLoops api_loops;
  httpd::EventLoops mock_loops;
  Settings settings;
  httpd::Limits http_limits;
  std::string broadcast_secret;
  Database db;
  Outbox outbox;
  RateLimiter limiter;
  Broadcaster broadcaster;
  ChangeFeed feed;
  ExchangePool exchanges{kMaxExchanges, kMaxExchangesPerUser};
  PasswordGate passwords;
  Services services;
  CorsPolicy cors;
  HttpRoutes routes;
  httpd::Server http;
  MockRoutes mock_routes;
  httpd::Server mocks;

  std::mutex lifecycle;  // guards serving and stopped
  bool serving = false;
  bool stopped = false;
  std::promise<void> served;

  Impl(Settings s, ListenerLimits limits, std::string secret, std::string link_secret, SecretBox secrets)
      : api_loops(event_loops(), limits.api.action_slots),
        mock_loops(kMockLoops, limits.mocks.action_slots),
        settings(std::move(s)),
        http_limits(limits.api),
        broadcast_secret(std::move(secret)),
        db(DataFolder{settings.data_dir}.database().string()),
        outbox(DataFolder{settings.data_dir}.outbox()),
        broadcaster(io, broadcast_settings(settings, broadcast_secret, limits.websockets)),
        feed(broadcaster),
        passwords(password_hashes(), kPasswordWaitersPerSlot * limits.api.action_slots, kPasswordHashWait),
        services{settings,           db, outbox,    limiter,  feed, std::move(link_secret),
                 std::move(secrets), {}, exchanges, passwords},
        cors(settings.allowed_origins),
        routes(services, cors, settings.broadcast_key, broadcast_secret),
        http(api_loops, routes, http_limits),
        mock_routes(services),
        mocks(mock_loops, mock_routes, limits.mocks) {}

  static BroadcastSettings broadcast_settings(const Settings& settings, const std::string& secret,
                                              DescriptorShare share) {
    BroadcastSettings out{settings.listen, settings.broadcast_port, settings.broadcast_key, secret};
    out.max_connections = share.connections;
    out.max_refused = share.refused;
    return out;
  }
};

Result<std::unique_ptr<BackendServer>> BackendServer::open(Settings settings, httpd::Limits http) {
  if (sodium_init() < 0) return Error{"libsodium could not be initialised."};
  auto folder = prepare_data_folder(settings.data_dir);
  if (!folder) return Error{folder.error()};
  auto secret = broadcast_secret(settings, *folder);
  if (!secret) return Error{secret.error()};
  auto link_secret = load_or_create_secret(folder->root / "link-secret");
  if (!link_secret) return Error{link_secret.error()};

  auto secrets_path = folder->root / "secrets-key";
  auto secrets_key =
      settings.secrets_key_file ? read_secret_file(*settings.secrets_key_file) : load_or_create_secret(secrets_path);
  if (!secrets_key) return Error{secrets_key.error()};
  auto secrets = SecretBox::from_hex(*secrets_key);
  if (!secrets) {
    auto source = settings.secrets_key_file ? settings.secrets_key_file->string() : secrets_path.string();
    return Error{source + ": " + secrets.error()};
  }

  auto impl = std::make_unique<Impl>(std::move(settings), fitted(http), std::move(*secret), *link_secret, *secrets);
  try {
    auto lease = impl->db.connect();
    migrate(*lease);
  } catch (const std::exception& e) {
    return Error{std::string("The database could not be prepared: ") + e.what()};
  }
  return std::unique_ptr<BackendServer>(new BackendServer(std::move(impl)));
}

BackendServer::BackendServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

BackendServer::~BackendServer() { stop(); }

Result<BoundPorts> BackendServer::bind() {
  auto& s = m_impl->settings;
  auto api = m_impl->http.listen(s.listen, s.port);
  if (!api) return Error{api.error()};
  auto mocks = m_impl->mocks.listen(s.listen, s.mock_port);
  if (!mocks) return Error{mocks.error()};
  // Bound before any thread runs an action, so every action reads it as set.
  m_impl->services.mock_origin = "http://" + s.listen + ":" + std::to_string(*mocks);
  try {
    std::uint16_t broadcast = m_impl->broadcaster.start();
    return BoundPorts{*api, broadcast, *mocks};
  } catch (const std::exception& e) {
    return Error{"Cannot start the broadcast service on " + s.listen + ":" + std::to_string(s.broadcast_port) + ": " +
                 e.what()};
  }
}

void BackendServer::serve() {
  {
    std::lock_guard lock(m_impl->lifecycle);
    if (m_impl->stopped) return;
    m_impl->serving = true;
  }
  m_impl->api_loops.start();
  m_impl->mock_loops.start();
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < kBroadcastThreads; ++i) others.emplace_back([this] { run_io(m_impl->io); });
  run_io(m_impl->io);
  for (auto& thread : others) thread.join();
  m_impl->api_loops.join();
  m_impl->mock_loops.join();
  m_impl->served.set_value();
}

void BackendServer::stop() {
  {
    std::lock_guard lock(m_impl->lifecycle);
    if (m_impl->stopped) return;
    m_impl->stopped = true;
    if (!m_impl->serving) return;
  }
  m_impl->http.stop();
  m_impl->mocks.stop();
  m_impl->broadcaster.stop();
  // Waits still under way end without answering: their connections are closing.
  m_impl->exchanges.stop();
  m_impl->passwords.stop();
  m_impl->api_loops.finish();
  m_impl->mock_loops.finish();
  if (m_impl->served.get_future().wait_for(kStopGrace) != std::future_status::ready) {
    m_impl->io.stop();
    m_impl->api_loops.stop();
    m_impl->mock_loops.stop();
  }
}

}  // namespace velmora::backend
