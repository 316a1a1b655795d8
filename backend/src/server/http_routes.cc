#include "server/http_routes.h"

#include <iostream>

#include "actions/catalogue.h"
#include "actions/router.h"
#include "captcha/captcha.h"
#include "core/limits.h"
#include "http/form.h"
#include "pages/site_pages.h"
#include "realtime/channel_auth.h"
#include "security/rate_limiter.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kApiPrefix = "/api/";

bool is_action_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_read(const http::RequestHead& head) { return head.method == "GET" || head.method == "HEAD"; }

ApiError error_for(http::Refusal why) {
  switch (why) {
    case http::Refusal::Malformed:
      return ApiError::BadRequest;
    case http::Refusal::UnclearLength:
      return ApiError::UnclearLength;
    case http::Refusal::UnknownCoding:
      return ApiError::UnsupportedCoding;
    case http::Refusal::TargetTooLong:
      return ApiError::TargetTooLong;
    case http::Refusal::HeadTooLarge:
      return ApiError::HeadersTooLarge;
    case http::Refusal::Timeout:
      return ApiError::RequestTimeout;
    case http::Refusal::BodyTooLarge:
      return ApiError::PayloadTooLarge;
    case http::Refusal::AddressFull:
      return ApiError::TooManyConnections;
    case http::Refusal::ServerFull:
      return ApiError::ServerBusy;
    case http::Refusal::Failed:
      return ApiError::Internal;
  }
  return ApiError::Internal;
}

// The field of a form sent in the query or, as the broadcast client does, in the body.
std::string form_field(const http::Request& request, std::string_view name) {
  if (auto value = http::form_value(request.query, name)) return *value;
  if (request.header("content-type").starts_with("application/x-www-form-urlencoded")) {
    if (auto value = http::form_value(request.body, name)) return *value;
  }
  return {};
}

}  // namespace

std::size_t HttpRoutes::body_limit(const http::RequestHead& head) const {
  std::string_view path = head.path;
  if (path.starts_with(kApiPrefix)) return action_body_limit(path.substr(kApiPrefix.size()));
  return kMaxActionBody;
}

http::Response HttpRoutes::json(const http::RequestHead* head, const ActionAnswer& answer) const {
  http::Response response;
  response.status = answer.status;
  response.set("Content-Type", "application/json");
  response.set("Cache-Control", "no-store");
  response.set("Vary", "Origin");
  if (head) {
    auto origin = head->header("origin");
    if (!origin.empty() && m_cors.allows(origin)) response.set("Access-Control-Allow-Origin", std::string(origin));
  }
  response.body = answer.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

http::Response HttpRoutes::preflight(const http::Request& request) const {
  http::Response response;
  response.set("Vary", "Origin");
  auto origin = request.header("origin");
  if (origin.empty() || !m_cors.allows(origin) ||
      !CorsPolicy::allows_headers(request.header("access-control-request-headers"))) {
    response.status = 403;
    return response;
  }
  response.status = 204;
  response.set("Access-Control-Allow-Origin", std::string(origin));
  response.set("Access-Control-Allow-Methods", std::string(CorsPolicy::kAllowedMethods));
  response.set("Access-Control-Allow-Headers", std::string(CorsPolicy::kAllowedHeaders));
  response.set("Access-Control-Max-Age", std::string(CorsPolicy::kMaxAgeSeconds));
  return response;
}

http::Response HttpRoutes::channel_auth(const http::Request& request) {
  ChannelAuthCall call{form_field(request, "socket_id"), form_field(request, "channel_name"),
                       std::string(request.header("authorization"))};
  return json(&request, authorize_channel(m_services, m_broadcast_key, m_broadcast_secret, call));
}

http::Response HttpRoutes::captcha_pass(const http::Request& request) {
  if (!m_services.limiter.allow("captcha:" + request.client_address, kCaptchaPassesPerMinute,
                                std::chrono::seconds(60))) {
    return json(&request, answer(fail(ApiError::TooManyRequests)));
  }
  try {
    auto lease = m_services.db.connect();
    return json(&request, {200, {{"token", issue_captcha_pass(*lease)}}});
  } catch (const std::exception& e) {
    std::cerr << "velmora-backend: issuing a captcha pass failed: " << e.what() << "\n";
    return json(&request, answer(fail(ApiError::Internal, "The human check is unavailable.")));
  }
}

http::Response HttpRoutes::respond(const http::Request& request) {
  std::string_view path = request.path;
  if (request.method == "OPTIONS") return preflight(request);

  if (path.starts_with(kApiPrefix)) {
    auto name = path.substr(kApiPrefix.size());
    if (request.method != "POST" || !(name == "broadcasting/auth" || is_action_name(name))) {
      return json(&request, answer(fail(ApiError::UnknownAction)));
    }
    if (name == "broadcasting/auth") return channel_auth(request);
    ActionCall call{std::string(name), request.body, std::string(request.header("authorization")),
                    std::string(request.header("x-socket-id")), request.client_address};
    return json(&request, dispatch(m_services, call));
  }

  http::Response response;
  if (path == "/captcha/api.js" && is_read(request)) {
    response.set("Content-Type", "text/javascript");
    response.set("Cache-Control", "no-cache");
    response.body = std::string(captcha_widget_script());
    return response;
  }
  if (path == "/captcha/token" && request.method == "POST") return captcha_pass(request);
  if (is_read(request)) {
    if (auto page = site_page(path)) {
      response.set("Content-Type", "text/html; charset=utf-8");
      response.body = std::move(*page);
      return response;
    }
  }
  response.status = 404;
  return response;
}

http::Response HttpRoutes::refusal(http::Refusal why, const http::RequestHead* head) const {
  ApiError error = error_for(why);
  auto response = json(head, answer(fail(error)));
  response.close = true;
  return response;
}

}  // namespace velmora::backend
