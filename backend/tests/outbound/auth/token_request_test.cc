// The OAuth 2.0 token fetch: the request made from the settings (RFC 6749 §4.4, §4.3,
// §2.3.1), the reading of the endpoint's answer, and one fetch from a loopback endpoint
// through the outbound client, which refuses it without the tests' loopback setting.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "outbound/auth/token_request.h"
#include "support/loopback_servers.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

using velmora::testing::RawServer;
using velmora::testing::WireRequest;

TEST(TokenRequest, ClientCredentialsWithABasicHeader) {
  TestFields fields({{"accessTokenUrl", " https://auth.example.com/token "},
                     {"clientId", "s6BhdRkqt3"},
                     {"clientSecret", "7Fjfp0ZBr1KtDRbnfVdmIw"},
                     {"scope", "read write"}});
  auto r = token_request(fields);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->method, "POST");
  EXPECT_EQ(r->url, "https://auth.example.com/token");
  EXPECT_EQ(*r->body, "grant_type=client_credentials&scope=read+write");
  ASSERT_EQ(r->headers.size(), 3u);
  EXPECT_EQ(r->headers[0].value, "application/x-www-form-urlencoded");
  EXPECT_EQ(r->headers[1].value, "application/json");
  // RFC 6749 §2.3.1's example client.
  EXPECT_EQ(r->headers[2].key, "Authorization");
  EXPECT_EQ(r->headers[2].value, "Basic czZCaGRSa3F0Mzo3RmpmcDBaQnIxS3REUmJuZlZkbUl3");
  EXPECT_EQ(r->timeout_ms, outbound::kTokenFetchTimeoutMs);
}

TEST(TokenRequest, PasswordGrantWithTheClientInTheBody) {
  TestFields fields({{"accessTokenUrl", "https://auth.example.com/token"},
                     {"grantType", "password"},
                     {"clientAuth", "body"},
                     {"clientId", "id:1"},
                     {"clientSecret", "s&t"},
                     {"username", "johndoe"},
                     {"password", "A3ddj3w"}});
  auto r = token_request(fields);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->body, "grant_type=password&username=johndoe&password=A3ddj3w&client_id=id%3A1&client_secret=s%26t");
  EXPECT_EQ(r->headers.size(), 2u);
}

TEST(TokenRequest, TheClientsIdAndSecretAreFormEncodedBeforeBase64) {
  TestFields fields({{"accessTokenUrl", "https://a.test/t"}, {"clientId", "a:b"}, {"clientSecret", "c d"}});
  auto r = token_request(fields);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->headers[2].value, "Basic " + base64::encode("a%3Ab:c+d"));
}

TEST(TokenRequest, SettingsThatCannotFetch) {
  TestFields no_url(nlohmann::json{{"accessTokenUrl", "  "}});
  EXPECT_EQ(token_request(no_url).error(), "Enter the access token URL first.");
  TestFields grant({{"accessTokenUrl", "https://a.test/t"}, {"grantType", "implicit"}});
  EXPECT_EQ(token_request(grant).error(),
            "The grant type \"implicit\" is not supported; choose client credentials or password.");
}

outbound::Outcome answered(std::uint16_t status, std::string body) {
  outbound::Response response;
  response.http.status = status;
  response.http.status_text = status == 200 ? "OK" : "Bad Request";
  response.http.body = std::move(body);
  return response;
}

TEST(TokenReply, ReadsTheToken) {
  struct Case {
    std::string_view name;
    outbound::Outcome outcome;
    bool ok;
    std::string_view token;
    std::optional<std::int64_t> expires_in;
    std::string_view message;
  };
  const outbound::Outcome failed =
      outbound::Failure{"blocked_network", "10.0.0.1 is not a public address; the cloud calls public addresses only."};
  const Case cases[] = {
      {"json", answered(200, R"({"access_token":"2YotnFZFEjr1zCsicMWpAA","token_type":"Bearer","expires_in":3600})"),
       true, "2YotnFZFEjr1zCsicMWpAA", 3600, ""},
      {"expiry as text", answered(200, R"({"access_token":"t","expires_in":"90"})"), true, "t", 90, ""},
      {"no expiry", answered(200, R"({"access_token":"t"})"), true, "t", std::nullopt, ""},
      {"form-encoded", answered(200, "access_token=a%2Bb&expires_in=60&scope=x"), true, "a+b", 60, ""},
      {"refusal with a description",
       answered(400, R"({"error":"invalid_client","error_description":"Client authentication failed"})"), false, "",
       std::nullopt, "The token endpoint refused: Client authentication failed."},
      {"refusal with a code", answered(400, R"({"error":"invalid_grant"})"), false, "", std::nullopt,
       "The token endpoint refused with \"invalid_grant\"."},
      {"no token", answered(200, "<html>login</html>"), false, "", std::nullopt,
       "The token endpoint answered 200 OK without an access token."},
      {"token on an error status", answered(400, R"({"access_token":"t"})"), false, "", std::nullopt,
       "The token endpoint answered 400 Bad Request without an access token."},
      {"not sent", failed, false, "", std::nullopt,
       "10.0.0.1 is not a public address; the cloud calls public addresses only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TokenReply reply = read_token_reply(c.outcome);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.access_token, c.token);
    EXPECT_EQ(reply.expires_in, c.expires_in);
    EXPECT_EQ(reply.message, c.message);
  }
}

TEST(TokenFetch, FromALoopbackEndpointUnderTheTestSettingOnly) {
  RawServer server([](int fd, RawServer& s) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      s.record(req);
      const std::string body = R"({"access_token":"fresh","expires_in":1800})";
      velmora::testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body);
      req = {};
    }
  });
  sending::Sources sources;
  sources.environment["tokenUrl"] = {server.url("/oauth/token"), false};
  sources.environment["clientSecret"] = {"s3cr3t", true};
  TestFields fields({{"accessTokenUrl", "{{tokenUrl}}"}, {"clientId", "app"}, {"clientSecret", "{{clientSecret}}"}},
                    &sources);
  auto request = token_request(fields);
  ASSERT_TRUE(request) << request.error();

  outbound::TargetPolicy tests;
  tests.allow_loopback = true;
  TokenReply reply = read_token_reply(outbound::send(*request, tests));
  EXPECT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.access_token, "fresh");
  EXPECT_EQ(reply.expires_in, 1800);
  const WireRequest sent = server.requests().at(0);
  EXPECT_EQ(sent.request_line(), "POST /oauth/token HTTP/1.1");
  EXPECT_EQ(sent.body, "grant_type=client_credentials");
  EXPECT_EQ(sent.header("authorization"), "Basic " + base64::encode("app:s3cr3t"));

  TokenReply refused = read_token_reply(outbound::send(*request, outbound::TargetPolicy{}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "127.0.0.1 is not a public address; the cloud calls public addresses only.");
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace velmora::backend::auth
