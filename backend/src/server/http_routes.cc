/*
 * Turns requests into replies for the API, the captcha and the plain pages. respond() picks the
 * route by method and path; the action, channel and captcha routes end in an ActionAnswer that
 * json() wraps with status, CORS and caching headers, while pages and the widget script fill a
 * response directly. refusal() stands in for respond() when the HTTP layer turns a request down,
 * and goes through the same json(). The services and the CORS policy are held by reference and
 * must outlive this object, which in turn must outlive any waiting reply, since its callbacks hold
 * `this`.
 */
#include "server/http_routes.h"

#include <iostream>
#include <tuple>

#include "actions/catalogue.h"
#include "actions/router.h"
#include "base/ascii.h"
#include "captcha/captcha.h"
#include "core/limits.h"
#include "httpd/form.h"
#include "httpd/multipart.h"
#include "pages/site_pages.h"
#include "realtime/channel_auth.h"
#include "security/rate_limiter.h"

namespace velmora::backend {

namespace {

constexpr std::string_view kApiPrefix = "/api/";
constexpr std::string_view kCodingInHttp10 =
    "An HTTP/1.0 request cannot use Transfer-Encoding: send its body with a Content-Length.";

// Takes letters, digits and underscores alone: `save_2` passes, while `a/b`, `a.b` and the empty
// name do not.
bool is_action_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_ascii_alnum(c) && c != '_') return false;
  }
  return true;
}

bool is_read(const httpd::RequestHead& head) { return head.method == "GET" || head.method == "HEAD"; }

// UnclearLength and CodingInHttp10 share one error; refusal() tells them apart by a sentence. With
// no default in the switch, a compiler can warn of an enumerator left out; the last return covers
// a value outside the enumeration.
ApiError error_for(httpd::Refusal why) {
  switch (why) {
    case httpd::Refusal::Malformed:
      return ApiError::BadRequest;
    case httpd::Refusal::UnclearLength:
    case httpd::Refusal::CodingInHttp10:
      return ApiError::UnclearLength;
    case httpd::Refusal::UnknownCoding:
      return ApiError::UnsupportedCoding;
    case httpd::Refusal::TargetTooLong:
      return ApiError::TargetTooLong;
    case httpd::Refusal::HeadTooLarge:
      return ApiError::HeadersTooLarge;
    case httpd::Refusal::Timeout:
      return ApiError::RequestTimeout;
    case httpd::Refusal::BodyTooLarge:
      return ApiError::PayloadTooLarge;
    case httpd::Refusal::AddressFull:
      return ApiError::TooManyConnections;
    case httpd::Refusal::ServerFull:
      return ApiError::ServerBusy;
    case httpd::Refusal::Failed:
      return ApiError::Internal;
  }
  return ApiError::Internal;
}

// The field of a form sent in the query or, as the broadcast client does, in the body.
std::string form_field(const httpd::Request& request, std::string_view name) {
  // The query wins when the field is in both places. A field found nowhere comes back empty, just
  // like one sent empty, so callers cannot tell the two apart.
  if (auto value = httpd::form_value(request.query, name)) return *value;
  if (request.header("content-type").starts_with("application/x-www-form-urlencoded")) {
    if (auto value = httpd::form_value(request.body, name)) return *value;
  }
  return {};
}

}  // namespace

std::size_t HttpRoutes::body_limit(const httpd::RequestHead& head) const {
  // Decided from the path alone: `/api/broadcasting/auth` asks body_cap() about
  // `broadcasting/auth`, and paths outside the prefix share one cap.
  std::string_view path = head.path;
  if (path.starts_with(kApiPrefix)) return body_cap(path.substr(kApiPrefix.size()));
  return kMaxActionBody;
}

httpd::Response HttpRoutes::json(const httpd::RequestHead* head, const ActionAnswer& answer,
                                 std::shared_ptr<const void> held) const {
  httpd::Response response;
  if (answer.later) {
    // The action waits (actions/router.h): the HTTP layer's Resume takes the step that
    // writes its answer, and `held` (what the call reads in place) lives as long.
    // `head` is the request's, which the layer keeps until the reply is written.
    response.later = [this, head, held, later = answer.later](httpd::Resume resume) {
      // The action hands over a step, not a finished answer. The step runs inside the function
      // given to `resume`, and json() is called again on its result, so an answer that waits once
      // more goes round again and a plain one gets its headers below.
      later([this, head, held, resume](AnswerStep step) {
        resume([this, head, held, step] { return json(head, step(), held); });
      });
    };
    return response;
  }
  response.status = answer.status;
  response.set("Content-Type", "application/json");
  response.set("Cache-Control", "no-store");
  // Set even when no origin is allowed, since the header below depends on the request's Origin.
  response.set("Vary", "Origin");
  if (head) {
    auto origin = head->header("origin");
    if (!origin.empty() && m_cors.allows(origin)) response.set("Access-Control-Allow-Origin", std::string(origin));
  }
  if (answer.retry_after) response.set("Retry-After", std::to_string(*answer.retry_after));
  if (answer.data_text) {
    // A kept value goes out as it is kept, without a copy per reply.
    std::tie(response.body, response.tail) = answer.around_data();
    response.shared = answer.data_text;
  } else {
    response.body = answer.text();
  }
  return response;
}

httpd::Response HttpRoutes::preflight(const httpd::Request& request) const {
  httpd::Response response;
  response.set("Vary", "Origin");
  auto origin = request.header("origin");
  if (origin.empty() || !m_cors.allows(origin) ||
      !CorsPolicy::allows_headers(request.header("access-control-request-headers"))) {
    // A refused preflight gets no Access-Control headers, which makes the browser hold back the
    // real request.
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

httpd::Response HttpRoutes::channel_auth(const httpd::Request& request) {
  ChannelAuthCall call{form_field(request, "socket_id"), form_field(request, "channel_name"),
                       std::string(request.header("authorization"))};
  return json(&request, authorize_channel(m_services, m_broadcast_key, m_broadcast_secret, call));
}

httpd::Response HttpRoutes::captcha_pass(const httpd::Request& request) {
  // Counted per client address and ahead of connect(), so a caller over the limit takes no
  // database connection. The prefix keeps these counts apart from other keys in the same limiter.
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

httpd::Response HttpRoutes::respond(const httpd::Request& request) {
  std::string_view path = request.path;
  // Comes before the routing, so a preflight is judged by its headers alone, even on a path that
  // would be 404.
  if (request.method == "OPTIONS") return preflight(request);

  if (path.starts_with(kApiPrefix)) {
    auto name = path.substr(kApiPrefix.size());
    // `broadcasting/auth` is named apart because its slash fails is_action_name(). A wrong method
    // gets the same error as a malformed name.
    if (request.method != "POST" || !(name == "broadcasting/auth" || is_action_name(name))) {
      return json(&request, answer(fail(ApiError::UnknownAction)));
    }
    if (name == "broadcasting/auth") return channel_auth(request);
    ActionCall call{std::string(name), request.body, std::string(request.header("authorization")),
                    std::string(request.header("x-socket-id")), request.client_address};
    // A cloud send with files: the action's JSON is the "payload" part, the rest are its
    // files. The call reads the payload in place, through every step of the action.
    std::shared_ptr<std::string> payload;
    if (auto boundary = httpd::multipart_boundary(request.header("content-type"))) {
      auto parts = httpd::parse_multipart(request.body, *boundary);
      if (!parts) return json(&request, answer(fail(ApiError::BadBody, parts.error())));
      call.multipart = true;
      // Cleared so that the raw multipart text is not taken for the action's JSON when no payload
      // part follows.
      call.body = {};
      for (auto& part : *parts) {
        // A part named payload that carries a file name counts as a file. Of several payload parts
        // the last one stands: the string and the body that reads it are replaced together.
        if (part.name == "payload" && !part.file_name) {
          payload = std::make_shared<std::string>(std::move(part.bytes));
          call.body = *payload;
        } else {
          call.uploads.push_back(
              {std::move(part.name), part.file_name.value_or(""), std::move(part.content_type), std::move(part.bytes)});
        }
      }
    }
    // `payload` is null for a plain body; otherwise json() keeps it alive while the action waits.
    return json(&request, dispatch(m_services, call), payload);
  }

  httpd::Response response;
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

httpd::Response HttpRoutes::refusal(httpd::Refusal why, const httpd::RequestHead* head) const {
  ApiError error = error_for(why);
  // An action with a limit of its own (an import) says what that limit is.
  std::string sentence;
  if (why == httpd::Refusal::CodingInHttp10) sentence = std::string(kCodingInHttp10);
  if (why == httpd::Refusal::BodyTooLarge && head && std::string_view(head->path).starts_with(kApiPrefix)) {
    sentence = too_large_sentence(std::string_view(head->path).substr(kApiPrefix.size()));
  }
  auto response = json(head, answer(fail(error, sentence)));
  // Bytes of the refused request may still be arriving, and on a kept connection they could be
  // read as the start of the next one.
  response.close = true;
  return response;
}

}  // namespace velmora::backend
