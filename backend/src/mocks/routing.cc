#include "mocks/routing.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "formats/values.h"

namespace velmora::backend::mocks {
namespace {

// Headers of a saved example that would break the framing of the mock's own reply, plant a
// cookie on whoever calls it, or reload, clear or (Location, below) send away the caller's
// page. The mock's own safety headers replace any of the same name.
constexpr std::string_view kDroppedHeaders[] = {
    "content-length",          "transfer-encoding", "connection",
    "content-encoding",        "set-cookie",        "refresh",
    "clear-site-data",         "content-type",      "x-content-type-options",
    "content-security-policy", "cache-control",     "access-control-allow-origin"};

// The segments of a path; empty segments (doubled or trailing slashes) are skipped.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    if (!segment.empty()) out.push_back(percent_decode(segment));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool is_wildcard(std::string_view segment) {
  return (segment.size() > 4 && segment.substr(0, 2) == "{{" && segment.substr(segment.size() - 2) == "}}") ||
         (segment.size() > 1 && segment.front() == ':');
}

// The number of literal segments when the route matches, else nothing.
std::optional<std::size_t> literal_match(const std::vector<std::string>& route, const std::vector<std::string>& call) {
  if (route.size() != call.size()) return std::nullopt;
  std::size_t literal = 0;
  for (std::size_t i = 0; i < route.size(); ++i) {
    if (is_wildcard(route[i])) continue;
    if (route[i] != call[i]) return std::nullopt;
    ++literal;
  }
  return literal;
}

std::string described(std::string_view method, std::string_view path) {
  return std::string(method) + " " + std::string(path.empty() ? "/" : path);
}

bool keeps(std::string_view header) {
  return std::none_of(std::begin(kDroppedHeaders), std::end(kDroppedHeaders),
                      [&](std::string_view dropped) { return equals_ignore_case(header, dropped); });
}

// A Location a browser follows only to an http or https address: a relative reference, or
// an absolute one of those two schemes. The scheme is read as a browser's URL parser reads
// it, after leading controls and spaces and with tabs and line breaks taken out.
bool is_web_location(std::string_view location) {
  std::string text;
  for (char c : location) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (text.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    text += c;
  }
  std::size_t end = 0;
  auto is_scheme_char = [](char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; };
  while (end < text.size() && is_scheme_char(text[end])) ++end;
  const bool has_scheme = end > 0 && end < text.size() && text[end] == ':' && is_ascii_alpha(text[0]);
  if (!has_scheme) return true;
  const std::string scheme = ascii_lower(std::string_view(text).substr(0, end));
  return scheme == "http" || scheme == "https";
}

// A status HTTP frames without a body (RFC 9112 §6.3): 1xx, 204, 304; and 205, whose
// answer must have none either (RFC 9110 §15.3.6).
bool is_bodiless(int status) { return status < 200 || status == 204 || status == 205 || status == 304; }

// RFC 9110 §5.5: a field value with CR, LF or NUL is invalid, and one with a line break
// would start a header of the example's making.
bool sendable_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_header_list(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c) || c == ',' || c == ' '; });
}

}  // namespace

std::string route_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (url.substr(0, 2) == "{{") {
    std::size_t close = url.find("}}");
    url = close == std::string_view::npos ? std::string_view() : url.substr(close + 2);
  } else if (std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::size_t path = url.find('/', scheme + 3);
    url = path == std::string_view::npos ? std::string_view() : url.substr(path);
  }
  std::string out(url);
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

std::int64_t clamp_delay(std::int64_t delay_ms) { return std::clamp<std::int64_t>(delay_ms, 0, kMaxMockDelayMs); }

std::vector<std::pair<std::string, std::string>> safety_headers() {
  return {{"X-Content-Type-Options", "nosniff"},
          {"Content-Security-Policy", "sandbox"},
          {"Access-Control-Allow-Origin", "*"},
          {"Cache-Control", "no-store"}};
}

MockReply error_reply(int status, std::string_view text) {
  MockReply reply;
  reply.status = status;
  reply.content_type = "application/json";
  reply.headers = safety_headers();
  reply.body =
      nlohmann::json{{"error", std::string(text)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return reply;
}

MockReply preflight_reply(std::string_view requested_method, std::string_view requested_headers) {
  MockReply reply;
  reply.status = 204;
  reply.headers = safety_headers();
  std::string method = ascii_upper(requested_method);
  bool token = !method.empty() && std::all_of(method.begin(), method.end(), is_token_char);
  reply.headers.emplace_back("Access-Control-Allow-Methods",
                             token ? method : "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
  std::string headers = "x-mock-response-code, x-mock-response-name";
  if (!requested_headers.empty() && is_header_list(requested_headers)) headers = std::string(requested_headers);
  reply.headers.emplace_back("Access-Control-Allow-Headers", headers);
  reply.headers.emplace_back("Access-Control-Max-Age", "600");
  return reply;
}

MockReply answer(std::span<const MockRoute> routes, std::string_view method, std::string_view path,
                 std::optional<std::string_view> response_name, std::optional<std::string_view> response_code) {
  std::string wanted = ascii_upper(method);
  std::vector<std::string> call = segments(path);
  const MockRoute* best = nullptr;
  std::size_t best_literal = 0;
  // HEAD is answered by a HEAD route, else by the GET route of the path.
  for (std::string_view candidate_method :
       {std::string_view(wanted), std::string_view(wanted == "HEAD" ? "GET" : "")}) {
    if (candidate_method.empty()) continue;
    for (const MockRoute& route : routes) {
      if (route.method != candidate_method) continue;
      auto literal = literal_match(segments(route.path), call);
      if (literal && (!best || *literal > best_literal)) {
        best = &route;
        best_literal = *literal;
      }
    }
    if (best) break;
  }
  if (!best) return error_reply(404, "No request in this collection matches " + described(wanted, path) + ".");

  const formats::Example* chosen = nullptr;
  if (response_name) {
    for (const auto& example : best->examples) {
      if (!chosen && example.name == *response_name) chosen = &example;
    }
    if (!chosen)
      return error_reply(404, "The request " + described(wanted, path) + " has no example named \"" +
                                  std::string(*response_name) + "\".");
  } else if (response_code) {
    for (const auto& example : best->examples) {
      if (!chosen && std::to_string(example.status.value_or(200)) == *response_code) chosen = &example;
    }
    if (!chosen)
      return error_reply(404, "The request " + described(wanted, path) + " has no example with the status " +
                                  std::string(*response_code) + ".");
  } else {
    for (const auto& example : best->examples) {
      int status = example.status.value_or(200);
      if (!chosen && status >= 200 && status < 300) chosen = &example;
    }
    if (!chosen && !best->examples.empty()) chosen = &best->examples.front();
    if (!chosen) return error_reply(404, "The request " + described(wanted, path) + " has no saved example.");
  }

  MockReply reply;
  reply.status = chosen->status.value_or(200);
  if (reply.status < 100 || reply.status > 599) reply.status = 200;
  // An interim status only ever comes before the final answer; sent as the answer, what
  // follows it would be read as another response, of the example's making.
  if (reply.status < 200) {
    return error_reply(502, "The example \"" + chosen->name + "\" has the status " + std::to_string(reply.status) +
                                ", which a mock cannot answer with: HTTP sends it only before the final answer.");
  }
  if (sendable_value(chosen->content_type)) reply.content_type = chosen->content_type;
  for (const auto& header : chosen->headers) {
    bool valid = !header.key.empty() && std::all_of(header.key.begin(), header.key.end(), is_token_char) &&
                 sendable_value(header.value);
    if (equals_ignore_case(header.key, "location") && !is_web_location(header.value)) valid = false;
    if (valid && keeps(header.key)) reply.headers.emplace_back(header.key, header.value);
  }
  for (auto& header : safety_headers()) reply.headers.push_back(std::move(header));
  reply.body = wanted == "HEAD" || is_bodiless(reply.status) ? std::string() : chosen->body;
  return reply;
}

}  // namespace velmora::backend::mocks
