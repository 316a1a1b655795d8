// The mock routing table: paths from URLs, which request a call matches, which example
// answers, and the headers every reply carries or never carries.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "mocks/routing.h"

namespace velmora::backend::mocks {
namespace {

using formats::Example;

TEST(MockRoutingTest, RoutePathsFromUrls) {
  struct Case {
    std::string_view url, want;
  };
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

TEST(MockRoutingTest, DelayIsClamped) {
  EXPECT_EQ(clamp_delay(3500), 3000);
  EXPECT_EQ(clamp_delay(-20), 0);
  EXPECT_EQ(clamp_delay(150), 150);
}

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
          {"X-Kept", "yes"}},
         "<script>alert(1)</script>"}}},
  };
  return table;
}

TEST(MockRoutingTest, TheRoutingTable) {
  struct Case {
    std::string_view name, method, path;
    std::optional<std::string_view> response_name, response_code;
    int want_status;
    std::string_view want_body;
  };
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
  EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Kept", "yes"},
                                                                             {"X-Content-Type-Options", "nosniff"},
                                                                             {"Content-Security-Policy", "sandbox"},
                                                                             {"Access-Control-Allow-Origin", "*"},
                                                                             {"Cache-Control", "no-store"}}));
  MockReply missing = answer(routes(), "GET", "/nothing", {}, {});
  EXPECT_EQ(missing.content_type, "application/json");
  EXPECT_EQ(missing.headers, safety_headers());
}

TEST(MockRoutingTest, PreflightsAllowTheChoosingHeaders) {
  MockReply reply = preflight_reply("post", "content-type, x-mock-response-code, x-mock-response-name");
  EXPECT_EQ(reply.status, 204);
  auto header = [&](std::string_view name) {
    for (const auto& [key, value] : reply.headers) {
      if (key == name) return value;
    }
    return std::string();
  };
  EXPECT_EQ(header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header("Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(header("Access-Control-Allow-Headers"), "content-type, x-mock-response-code, x-mock-response-name");
  MockReply odd = preflight_reply("", "a\r\nb");
  EXPECT_EQ(odd.headers[5].second, "x-mock-response-code, x-mock-response-name");
}

}  // namespace
}  // namespace velmora::backend::mocks
