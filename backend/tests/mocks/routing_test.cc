// The mock routing table: paths from URLs, which request a call matches, which example
// answers, and the headers every reply carries or never carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "mocks/routing.h"

namespace velmora::backend::mocks {
namespace {

using formats::Example;

// Follows a mock call from saved URL to finished reply. route_path turns a request's URL into the
// pattern kept in a MockRoute, answer matches a method and path against a table of such routes,
// picks an example and filters its headers, and preflight_reply handles the browser's question
// before a cross-origin call. The tests either use the constant table from routes() or build a
// one-route table for each row, so they can run in any order.
TEST(MockRoutingTest, RoutePathsFromUrls) {
  struct Case {
    std::string_view url, want;
  };
  // A leading {{baseUrl}} counts as the host and is dropped, as are query and fragment, while
  // {{id}} inside the path stays because it is matched as a variable later. The result starts with
  // a slash even for relative or empty input.
  const Case cases[] = {
      {"{{baseUrl}}/users/{{id}}?x=1", "/users/{{id}}"},
      {"https://api.example:8443/v1/items#top", "/v1/items"},
      {"http://api.example", "/"},
      {"{{baseUrl}}", "/"},
      {"/plain/path", "/plain/path"},
      {"relative", "/relative"},
      {"", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(route_path(c.url), c.want);
  }
}

// The range is 0 to 3000: 3500 comes down to 3000, -20 goes up to 0, and 150 passes through.
TEST(MockRoutingTest, DelayIsClamped) {
  EXPECT_EQ(clamp_delay(3500), 3000);
  EXPECT_EQ(clamp_delay(-20), 0);
  EXPECT_EQ(clamp_delay(150), 150);
}

// Order matters to the tests below. The variable route /users/{{id}} stands before /users/me, so a
// first-match search would answer /users/me with the wrong example. In POST /users the 400 example
// stands before the 201, so taking the first example would fail too. The table is built once and
// handed out by reference.
const std::vector<MockRoute>& routes() {
  static const std::vector<MockRoute> table = {
      {"GET", "/users/{{id}}", {{"Found", 200, "application/json", {{"X-From", "wild"}}, R"({"id":7})"}}},
      {"GET", "/users/me", {{"Me", 200, "application/json", {}, R"({"me":true})"}}},
      {"GET", "/users/:id/posts", {{"Posts", 200, "application/json", {}, "[]"}}},
      {"POST",
       "/users",
       {{"Bad", 400, "application/json", {}, R"({"error":"bad"})"},
        {"Created", 201, "application/json", {}, R"({"id":8})"},
        {"Taken", 409, "application/json", {}, "{}"},
        {"Plain", std::nullopt, "text/plain", {}, "ok"}}},
      {"PUT", "/files/a%20b", {{"Saved", 204, "", {}, ""}}},
      {"DELETE", "/empty", {}},
      {"GET",
       "/headers",
       {{"Headers",
         200,
         "text/html",
         {{"Set-Cookie", "session=1"},
          {"Content-Length", "999"},
          {"Transfer-Encoding", "chunked"},
          {"Content-Security-Policy", "default-src *"},
          {"Bad\r\nHeader", "x"},
          {"X-Split", "a\r\nSet-Cookie: b"},
          {"X-Nul", std::string("a\0b", 3)},
          {"X-Kept", "yes"}},
         "<script>alert(1)</script>"}}},
      {"GET", "/nul-type", {{"Nul", 200, std::string("text/plain\0x", 12), {}, "x"}}},
  };
  return table;
}

TEST(MockRoutingTest, TheRoutingTable) {
  struct Case {
    std::string_view name, method, path;
    // Empty means the caller made no choice; a name or code that is given but not found leads to a
    // 404, not to the default example.
    std::optional<std::string_view> response_name, response_code;
    int want_status;
    std::string_view want_body;
  };
  // For POST /users, no choice skips 400 and takes 201, the first 2xx. Code "200" finds Plain,
  // whose missing status counts as 200. Name "Bad" with code "409" gives 400, because the name is
  // looked at first. HEAD finds the GET route and keeps its status but loses the body.
  const Case cases[] = {
      {"variable segment", "GET", "/users/7", {}, {}, 200, R"({"id":7})"},
      {"literal beats variable", "GET", "/users/me", {}, {}, 200, R"({"me":true})"},
      {"colon segment", "GET", "/users/7/posts", {}, {}, 200, "[]"},
      {"trailing slash", "GET", "/users/7/", {}, {}, 200, R"({"id":7})"},
      {"first 2xx by default", "POST", "/users", {}, {}, 201, R"({"id":8})"},
      {"by code", "POST", "/users", {}, "409", 409, "{}"},
      {"by code of a status-less example", "POST", "/users", {}, "200", 200, "ok"},
      {"by name over code", "POST", "/users", "Bad", "409", 400, R"({"error":"bad"})"},
      {"percent-decoded", "PUT", "/files/a%20b", {}, {}, 204, ""},
      {"method case", "post", "/users", {}, {}, 201, R"({"id":8})"},
      {"HEAD uses GET with no body", "HEAD", "/users/7", {}, {}, 200, ""},
      {"no route",
       "GET",
       "/nothing",
       {},
       {},
       404,
       R"({"error":"No request in this collection matches GET /nothing."})"},
      {"wrong method",
       "DELETE",
       "/users",
       {},
       {},
       404,
       R"({"error":"No request in this collection matches DELETE /users."})"},
      {"no example", "DELETE", "/empty", {}, {}, 404, R"({"error":"The request DELETE /empty has no saved example."})"},
      {"name missing",
       "POST",
       "/users",
       "Nope",
       {},
       404,
       R"({"error":"The request POST /users has no example named \"Nope\"."})"},
      {"code missing",
       "POST",
       "/users",
       {},
       "500",
       404,
       R"({"error":"The request POST /users has no example with the status 500."})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MockReply reply = answer(routes(), c.method, c.path, c.response_name, c.response_code);
    EXPECT_EQ(reply.status, c.want_status);
    EXPECT_EQ(reply.body, c.want_body);
  }
}

TEST(MockRoutingTest, RepliesCarryTheSafetyHeadersAndNoCookies) {
  MockReply reply = answer(routes(), "GET", "/headers", {}, {});
  EXPECT_EQ(reply.content_type, "text/html");
  // Of the example's eight headers just X-Kept survives: the others set a cookie, frame the body,
  // compete with the fixed policy or hold CR, LF or NUL. The fixed headers follow it, and the
  // comparison is exact, so order counts. A bare sandbox policy keeps the example's script from
  // running when a browser opens the reply as a page.
  EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Kept", "yes"},
                                                                             {"X-Content-Type-Options", "nosniff"},
                                                                             {"Content-Security-Policy", "sandbox"},
                                                                             {"Access-Control-Allow-Origin", "*"},
                                                                             {"Cache-Control", "no-store"}}));
  // RFC 9110 §5.5: a field value never carries NUL, CR or LF.
  EXPECT_EQ(answer(routes(), "GET", "/nul-type", {}, {}).content_type, "");
  MockReply missing = answer(routes(), "GET", "/nothing", {}, {});
  EXPECT_EQ(missing.content_type, "application/json");
  // An error reply has no example behind it, so its headers are the fixed set and nothing more.
  EXPECT_EQ(missing.headers, safety_headers());
}

TEST(MockRoutingTest, PreflightsAllowTheChoosingHeaders) {
  // The method comes back in capitals, and a well-formed list of requested headers is echoed as it
  // was sent.
  MockReply reply = preflight_reply("post", "content-type, x-mock-response-code, x-mock-response-name");
  EXPECT_EQ(reply.status, 204);
  // An absent header yields an empty string, so it shows up as a failed comparison. Names are
  // compared with exact case.
  auto header = [&](std::string_view name) {
    for (const auto& [key, value] : reply.headers) {
      if (key == name) return value;
    }
    return std::string();
  };
  EXPECT_EQ(header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header("Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(header("Access-Control-Allow-Headers"), "content-type, x-mock-response-code, x-mock-response-name");
  // A requested list with a line break is not echoed; the two choosing headers are offered in its
  // place.
  MockReply odd = preflight_reply("", "a\r\nb");
  // Index 5 ties this check to the order in which preflight_reply adds its headers, unlike the
  // lookups by name above. A new header placed earlier would shift it.
  EXPECT_EQ(odd.headers[5].second, "x-mock-response-code, x-mock-response-name");
}

// What an example's status lets the reply carry: a body only where HTTP frames one, never
// a 1xx as the final answer (the bytes after it would be read as a second response), and
// no header that can send the caller's browser elsewhere, reload it or clear its data.
TEST(MockRoutingTest, EveryStatusClassIsFramedAsHttpFramesIt) {
  // A body that is itself a response: sent where none belongs, it would be read as a second one.
  const std::string smuggled = "HTTP/1.1 200 OK\r\nSet-Cookie: planted=1\r\nContent-Length: 2\r\n\r\nhi";
  const std::vector<formats::Header> risky = {
      {"Refresh", "0; url=https://elsewhere.example/"}, {"Clear-Site-Data", "\"*\""}, {"X-Kept", "yes"}};
  struct Case {
    const char* name;
    int status;
    int want_status;
    bool want_body;
  };
  // The 1xx rows turn into 502. 204, 205 and 304 keep their status but lose the body, while 301
  // and the error statuses keep theirs, since HTTP allows content there.
  const Case cases[] = {
      {"100 Continue", 100, 502, false},         {"101 Switching Protocols", 101, 502, false},
      {"103 Early Hints", 103, 502, false},      {"200 OK", 200, 200, true},
      {"204 No Content", 204, 204, false},       {"205 Reset Content", 205, 205, false},
      {"301 Moved Permanently", 301, 301, true}, {"304 Not Modified", 304, 304, false},
      {"404 Not Found", 404, 404, true},         {"503 Service Unavailable", 503, 503, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MockRoute> table = {{"GET", "/s", {{"Example", c.status, "text/plain", risky, smuggled}}}};
    MockReply reply = answer(table, "GET", "/s", {}, {});
    EXPECT_EQ(reply.status, c.want_status);
    // The 502 replaces the example entirely: its body names the example and the refused status,
    // and not even X-Kept is carried over. That is why the loop skips the checks below, which
    // expect the example's own headers.
    if (c.want_status == 502) {
      EXPECT_EQ(reply.body, "{\"error\":\"The example \\\"Example\\\" has the status " + std::to_string(c.status) +
                                ", which a mock cannot answer with: HTTP sends it only before the final answer.\"}");
      EXPECT_EQ(reply.content_type, "application/json");
      EXPECT_EQ(reply.headers, safety_headers());
      continue;
    }
    // Where a body is allowed, the response-like text goes out unchanged as ordinary content.
    EXPECT_EQ(reply.body, c.want_body ? smuggled : "");
    EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Kept", "yes"},
                                                                               {"X-Content-Type-Options", "nosniff"},
                                                                               {"Content-Security-Policy", "sandbox"},
                                                                               {"Access-Control-Allow-Origin", "*"},
                                                                               {"Cache-Control", "no-store"}}));
  }
}

TEST(MockRoutingTest, OnlyHttpLocationsAreKept) {
  struct Case {
    const char* name;
    std::string location;
    bool kept;
  };
  // A colon marks a scheme only if it comes before any slash, question mark or hash, so
  // "users/7?at=10:30" is a relative path. Browsers drop tabs inside a URL and spaces in front of
  // it, so "java\tscript:" and "  javascript:" still act as javascript and must be refused like
  // the plain spelling.
  const Case cases[] = {
      {"https", "https://api.example.com/users/7", true},
      {"http in capitals", "HTTP://api.example.com/", true},
      {"a path", "/users/7", true},
      {"a relative path with a colon later", "users/7?at=10:30", true},
      {"javascript", "javascript:alert(document.cookie)", false},
      {"javascript in mixed case", "JavaScript:alert(1)", false},
      {"javascript with a tab inside", "java\tscript:alert(1)", false},
      {"javascript after spaces", "  javascript:alert(1)", false},
      {"data", "data:text/html,<script>alert(1)</script>", false},
      {"a custom scheme", "myapp://open", false},
      {"file", "file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<MockRoute> table = {
        {"GET", "/moved", {{"Moved", 302, "", {{"Location", c.location}, {"X-Kept", "yes"}}, ""}}}};
    MockReply reply = answer(table, "GET", "/moved", {}, {});
    // Dropping the Location leaves the status alone, so the caller still sees the 302.
    EXPECT_EQ(reply.status, 302);
    const bool has_location = std::any_of(reply.headers.begin(), reply.headers.end(),
                                          [](const auto& header) { return header.first == "Location"; });
    EXPECT_EQ(has_location, c.kept);
    EXPECT_EQ(reply.headers.front(),
              (std::pair<std::string, std::string>{c.kept ? "Location" : "X-Kept", c.kept ? c.location : "yes"}));
  }
}

}  // namespace
}  // namespace velmora::backend::mocks
