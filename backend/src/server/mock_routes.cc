/*
 * Answers requests to mock servers: respond() splits the path into token and rest, gathers what
 * can select an example into a MockCall, and lets serve_mock() choose the reply. Served replies,
 * unknown addresses and refusals all pass through response_of(), which moves a MockReply into the
 * HTTP layer's response. The routes keep no state beyond the reference to the services, which must
 * outlive them.
 */
#include "server/mock_routes.h"

#include <algorithm>

#include "actions/mock_serving.h"
#include "base/ascii.h"
#include "core/limits.h"

namespace velmora::backend {

namespace {

constexpr std::size_t kTokenLength = 64;

// A mock server's address token: lower-case hex, as the tokens are made.
bool is_address_token(std::string_view text) {
  // The second test rejects capitals: `A` lowers to `a` and differs, while `7` and `a` lower to
  // themselves.
  return text.size() == kTokenLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_hex_digit(c) && ascii_lower(c) == c; });
}

httpd::Response response_of(mocks::MockReply reply) {
  httpd::Response response;
  response.status = reply.status;
  if (!reply.content_type.empty()) response.set("Content-Type", std::move(reply.content_type));
  for (auto& [name, value] : reply.headers) response.set(std::move(name), std::move(value));
  response.body = std::move(reply.body);
  return response;
}

// Keeps an absent header (nullopt) apart from one sent empty. Names are compared exactly, so
// `name` must be spelled as the keys are stored.
std::optional<std::string> header_value(const httpd::RequestHead& head, std::string_view name) {
  for (const auto& [key, value] : head.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::size_t MockRoutes::body_limit(const httpd::RequestHead&) const { return kMaxActionBody; }

httpd::Response MockRoutes::respond(const httpd::Request& request) {
  std::string_view path = request.path;
  if (path.starts_with("/")) path.remove_prefix(1);
  auto slash = path.find('/');
  // With no slash, `find` gives npos and the whole rest is the token. So `/<token>/users/7` asks
  // for `/users/7`, and a bare `/<token>` asks for `/`.
  std::string_view token = path.substr(0, slash);
  if (!is_address_token(token)) return response_of(mocks::error_reply(404, "No mock server answers at this address."));
  MockCall call;
  call.method = request.method;
  call.token = std::string(token);
  call.path = slash == std::string_view::npos ? "/" : std::string(path.substr(slash));
  call.response_name = header_value(request, "x-mock-response-name");
  call.response_code = header_value(request, "x-mock-response-code");
  // A preflight also goes to serve_mock(), with the method and headers the browser asks about;
  // other methods leave these two fields at their defaults.
  if (request.method == "OPTIONS") {
    call.preflight_method = std::string(request.header("access-control-request-method"));
    call.preflight_headers = std::string(request.header("access-control-request-headers"));
  }
  return response_of(serve_mock(m_services, call));
}

httpd::Response MockRoutes::refusal(httpd::Refusal why, const httpd::RequestHead*) const {
  int status = 400;
  switch (why) {
    case httpd::Refusal::Malformed:
    case httpd::Refusal::UnclearLength:
    case httpd::Refusal::CodingInHttp10:
      status = 400;
      break;
    case httpd::Refusal::UnknownCoding:
      status = 501;
      break;
    case httpd::Refusal::TargetTooLong:
      status = 414;
      break;
    case httpd::Refusal::HeadTooLarge:
      status = 431;
      break;
    case httpd::Refusal::Timeout:
      status = 408;
      break;
    case httpd::Refusal::BodyTooLarge:
      status = 413;
      break;
    case httpd::Refusal::AddressFull:
    case httpd::Refusal::ServerFull:
      status = 503;
      break;
    case httpd::Refusal::Failed:
      status = 500;
      break;
  }
  auto response = response_of(mocks::error_reply(status, "The mock server could not read this request."));
  // Closed because the rest of the refused request may be unread.
  response.close = true;
  return response;
}

}  // namespace velmora::backend
