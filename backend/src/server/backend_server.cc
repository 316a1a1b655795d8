#include "server/backend_server.h"

#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "actions/router.h"
#include "broadcast/broadcaster.h"
#include "captcha/captcha.h"
#include "core/limits.h"
#include "db/database.h"
#include "db/migrations.h"
#include "mail/outbox.h"
#include "pages/site_pages.h"
#include "realtime/change_feed.h"
#include "realtime/channel_auth.h"
#include "security/rate_limiter.h"
#include "security/secret_box.h"
#include "security/secret_file.h"
#include "sending/limits.h"
#include "server/cors.h"

namespace velmora::backend {

struct BackendServer::Impl {
  Settings settings;
  std::string broadcast_secret;
  Database db;
  Outbox outbox;
  RateLimiter limiter;
  Broadcaster broadcaster;
  ChangeFeed feed;
  Services services;
  CorsPolicy cors;
  httplib::Server http;

  Impl(Settings s, std::string secret, std::string link_secret, SecretBox secrets)
      : settings(std::move(s)),
        broadcast_secret(std::move(secret)),
        db((settings.data_dir / "velmora.sqlite").string()),
        outbox(settings.data_dir / "outbox"),
        broadcaster(
            BroadcastSettings{settings.listen, settings.broadcast_port, settings.broadcast_key, broadcast_secret}),
        feed(broadcaster),
        services{settings, db, outbox, limiter, feed, std::move(link_secret), std::move(secrets)},
        cors(settings.allowed_origins) {}

  void routes();
  void apply_cors(const httplib::Request& req, httplib::Response& res) const;
  void send(const httplib::Request& req, httplib::Response& res, const ActionAnswer& answer) const;
};

namespace {

unsigned worker_count() {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(cores * kWorkersPerCore, kMinWorkers, kMaxWorkers);
}

Result<std::monostate> prepare_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  bool created = std::filesystem::create_directories(dir, ec);
  if (ec) return Error{"Cannot create the data folder " + dir.string() + ": " + ec.message() + "."};
  // The folder holds the secrets and the mail with sign-in links: owner only.
  if (created) ::chmod(dir.c_str(), 0700);
  std::filesystem::create_directories(dir / "outbox", ec);
  if (ec) return Error{"Cannot create " + (dir / "outbox").string() + ": " + ec.message() + "."};
  return std::monostate{};
}

}  // namespace

void BackendServer::Impl::apply_cors(const httplib::Request& req, httplib::Response& res) const {
  auto origin = req.get_header_value("Origin");
  res.set_header("Vary", "Origin");
  if (!origin.empty() && cors.allows(origin)) res.set_header("Access-Control-Allow-Origin", origin);
}

void BackendServer::Impl::send(const httplib::Request& req, httplib::Response& res,
                               const ActionAnswer& answer) const {
  apply_cors(req, res);
  res.status = answer.status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(answer.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void BackendServer::Impl::routes() {
  http.Options(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    auto origin = req.get_header_value("Origin");
    auto requested = req.get_header_value("Access-Control-Request-Headers");
    res.set_header("Vary", "Origin");
    if (origin.empty() || !cors.allows(origin) || !CorsPolicy::allows_headers(requested)) {
      res.status = 403;
      return;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Methods", std::string(CorsPolicy::kAllowedMethods));
    res.set_header("Access-Control-Allow-Headers", std::string(CorsPolicy::kAllowedHeaders));
    res.set_header("Access-Control-Max-Age", std::string(CorsPolicy::kMaxAgeSeconds));
  });

  http.Post("/api/broadcasting/auth", [this](const httplib::Request& req, httplib::Response& res) {
    ChannelAuthCall call{req.get_param_value("socket_id"), req.get_param_value("channel_name"),
                         req.get_header_value("Authorization")};
    send(req, res, authorize_channel(services, settings.broadcast_key, broadcast_secret, call));
  });

  http.Post(R"(/api/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
    ActionCall call{req.matches[1].str(), req.body, req.get_header_value("Authorization"),
                    req.get_header_value("X-Socket-ID"), req.remote_addr};
    // A cloud send with files: the action's JSON is the "payload" part, the rest are its files.
    if (req.is_multipart_form_data()) {
      call.multipart = true;
      call.body = {};
      for (const auto& [name, part] : req.files) {
        if (name == "payload" && part.filename.empty()) {
          call.body = part.content;
        } else {
          call.uploads.push_back({name, part.filename, part.content_type, part.content});
        }
      }
    }
    send(req, res, dispatch(services, call));
  });

  http.Get("/captcha/api.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::string(captcha_widget_script()), "text/javascript");
  });

  http.Post("/captcha/token", [this](const httplib::Request& req, httplib::Response& res) {
    if (!limiter.allow("captcha:" + req.remote_addr, kCaptchaPassesPerMinute, std::chrono::seconds(60))) {
      send(req, res, answer(fail(ApiError::TooManyRequests)));
      return;
    }
    try {
      auto lease = db.connect();
      send(req, res, {200, {{"token", issue_captcha_pass(*lease)}}});
    } catch (const std::exception& e) {
      std::cerr << "velmora-backend: issuing a captcha pass failed: " << e.what() << "\n";
      send(req, res, answer(fail(ApiError::Internal, "The human check is unavailable.")));
    }
  });

  for (const char* path : {"/terms", "/privacy", "/help"}) {
    http.Get(path, [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(site_page(req.path).value_or(""), "text/html; charset=utf-8");
    });
  }

  // Statuses answered by the library itself (no route, body too large) still speak
  // the envelope on the API paths, so the client can read them.
  http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty() || req.method == "OPTIONS" || req.path.rfind("/api/", 0) != 0) return;
    ApiError error = res.status == 413   ? ApiError::PayloadTooLarge
                     : res.status == 404 ? ApiError::UnknownAction
                     : res.status == 400 ? ApiError::BadBody
                                         : ApiError::Internal;
    // The library's own status stands; only the body is the catalogue's.
    int status = res.status;
    send(req, res, {status, answer(fail(error)).body});
  });

  http.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    send(req, res, answer(fail(ApiError::Internal)));
  });
}

Result<std::unique_ptr<BackendServer>> BackendServer::open(Settings settings) {
  if (sodium_init() < 0) return Error{"libsodium could not be initialised."};
  auto dir = prepare_data_dir(settings.data_dir);
  if (!dir) return Error{dir.error()};

  std::string broadcast_secret;
  if (settings.broadcast_secret) {
    broadcast_secret = *settings.broadcast_secret;
  } else {
    auto secret = load_or_create_secret(settings.data_dir / "broadcast-secret");
    if (!secret) return Error{secret.error()};
    broadcast_secret = *secret;
  }
  auto link_secret = load_or_create_secret(settings.data_dir / "link-secret");
  if (!link_secret) return Error{link_secret.error()};

  auto secrets_path = settings.data_dir / "secrets-key";
  auto secrets_key =
      settings.secrets_key ? Result<std::string>(*settings.secrets_key) : load_or_create_secret(secrets_path);
  if (!secrets_key) return Error{secrets_key.error()};
  auto secrets = SecretBox::from_hex(*secrets_key);
  if (!secrets) {
    auto source = settings.secrets_key ? std::string("--secrets-key") : secrets_path.string();
    return Error{source + ": " + secrets.error()};
  }

  auto impl = std::make_unique<Impl>(std::move(settings), std::move(broadcast_secret), *link_secret, *secrets);
  try {
    auto lease = impl->db.connect();
    migrate(*lease);
  } catch (const std::exception& e) {
    return Error{std::string("The database could not be prepared: ") + e.what()};
  }

  auto workers = worker_count();
  impl->http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  impl->http.set_keep_alive_max_count(kKeepAliveRequests);
  // Small replies must not wait for the peer's delayed ACK (about 40 ms a request).
  impl->http.set_tcp_nodelay(true);
  // The largest any action takes (a cloud send with its files); the router holds each
  // action to its own cap.
  impl->http.set_payload_max_length(sending::kMaxSendUpload);
  impl->routes();
  return std::unique_ptr<BackendServer>(new BackendServer(std::move(impl)));
}

BackendServer::BackendServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

BackendServer::~BackendServer() { stop(); }

Result<BoundPorts> BackendServer::bind() {
  auto& s = m_impl->settings;
  int port = s.port == 0 ? m_impl->http.bind_to_any_port(s.listen)
                         : (m_impl->http.bind_to_port(s.listen, s.port) ? s.port : -1);
  if (port <= 0) return Error{"Cannot listen on " + s.listen + ":" + std::to_string(s.port) + "."};
  try {
    std::uint16_t broadcast = m_impl->broadcaster.start();
    return BoundPorts{static_cast<std::uint16_t>(port), broadcast};
  } catch (const std::exception& e) {
    return Error{"Cannot start the broadcast service on " + s.listen + ":" + std::to_string(s.broadcast_port) +
                 ": " + e.what()};
  }
}

void BackendServer::serve() { m_impl->http.listen_after_bind(); }

void BackendServer::stop() {
  m_impl->http.stop();
  m_impl->broadcaster.stop();
}

}  // namespace velmora::backend
