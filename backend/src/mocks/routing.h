// How a mock server answers: which saved request a call matches, which of its examples
// is the answer, and the reply made from it. Independent of the database and of the HTTP
// server; the mock server (its own origin, beside the API) feeds it the collection's
// requests in tree order.
//
// Routes: a request's path is its URL without a leading "{{variable}}" or scheme and
// host, and without its query. A call matches the routes of its method (HEAD also those
// of GET) whose segments equal its own after percent-decoding, where a route segment
// "{{x}}" or ":x" matches any one segment; the route with the most literal segments
// wins, ties go to tree order. Examples: the header x-mock-response-name picks the
// example of that name, else x-mock-response-code the first of that status, else the
// first 2xx example, else the first. Every refusal is a 404 whose JSON `error` says what
// was missing. Replies are framed as HTTP frames their status: no body for 204, 205 and
// 304, and an example of an interim status (1xx) is answered 502 with a sentence, never
// sent as the answer (the example itself stays as saved). Replies never carry Set-Cookie,
// Refresh, Clear-Site-Data, a Location of a scheme other than http or https, a header
// value or content type with CR, LF or NUL, or the framing headers of the example, and
// always carry nosniff, a sandboxing CSP and Access-Control-Allow-Origin "*", so mock
// content can never act on anyone's origin.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/model.h"

namespace velmora::backend::mocks {

inline constexpr std::int64_t kMaxMockDelayMs = 3000;

struct MockRoute {
  std::string method;
  std::string path;  // route_path of the request's URL
  std::vector<formats::Example> examples;
};

struct MockReply {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The path a request's URL is served at: "{{baseUrl}}/users/{{id}}?x=1" → "/users/{{id}}".
std::string route_path(std::string_view url);

// The delay a mock holds each answer back by, held to 0..kMaxMockDelayMs.
std::int64_t clamp_delay(std::int64_t delay_ms);

// The reply to `method` `path` (the part after the mock's token, query dropped) with the
// two choosing headers as sent (absent: nullopt).
MockReply answer(std::span<const MockRoute> routes, std::string_view method, std::string_view path,
                 std::optional<std::string_view> response_name, std::optional<std::string_view> response_code);

// A JSON {"error": text} reply with the mock's safety headers.
MockReply error_reply(int status, std::string_view text);

// The answer to a CORS preflight: 204, any origin, the asked method and headers.
MockReply preflight_reply(std::string_view requested_method, std::string_view requested_headers);

// The headers every mock reply carries, whatever it answers.
std::vector<std::pair<std::string, std::string>> safety_headers();

}  // namespace velmora::backend::mocks
