// The outbound client against loopback servers these tests start, under the tests'
// loopback setting: the response record, the redirect loop with its check on every hop,
// the caps, and the refusals that must happen before a connection is made.
#include <gtest/gtest.h>

#include <map>

#include "loopback_replies.h"
#include "outbound/client.h"
#include "outbound/send_response.h"

namespace velmora::backend::outbound {
namespace {

using velmora::testing::RawServer;
using velmora::testing::WireRequest;

// Answers by request target; unknown targets get 404.
RawServer::Handler routes(std::map<std::string, std::string> answers) {
  // The closure owns the map, because it has to outlive this call and is used for as long as the
  // server runs. The loop answers one request after another on the same connection, so a client
  // that keeps the connection open through a redirect chain is served too.
  return [answers = std::move(answers)](int fd, RawServer& server) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      // The key is the whole request target with its query, so "/c?x=1" and "/c" would be two
      // different routes.
      auto it = answers.find(target_of(req));
      velmora::testing::send_all(fd, it != answers.end() ? it->second : reply("404 Not Found", "", ""));
      // The same object is filled again by the next read, so it is emptied to keep the last
      // request's fields out of the next one.
      req = {};
    }
  };
}

// Loopback is allowed unless a test passes its own policy. The refusal tests pass TargetPolicy{}
// to get the strict default.
Outcome get(const std::string& url, const TargetPolicy& policy = loopback_allowed()) {
  Request r;
  r.url = url;
  return send(r, policy);
}

TEST(OutboundClient, GetFillsTheSendResponseRecord) {
  // The first cookie carries attributes and the second has none, so both the filled and the bare
  // form of a cookie record come out of one answer. The body {"hi":1} is 8 bytes long.
  RawServer server(routes({{"/hello", reply("200 OK",
                                            "Content-Type: application/json\r\n"
                                            "Set-Cookie: sid=abc; Path=/; HttpOnly; Secure; SameSite=Lax\r\n"
                                            "Set-Cookie: theme=dark\r\n",
                                            "{\"hi\":1}")}}));
  Outcome o = get(server.url("/hello"));
  ASSERT_TRUE(o) << o.error().message;
  // ordered_json keeps the keys in the order they were inserted. The plain json type would sort
  // them and hide a change of order from the comparison below.
  const nlohmann::ordered_json record = send_response_json(*o);
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  // Comparing the full list catches a missing, an added and a moved key alike.
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "status_text", "headers", "cookies", "content_type", "is_text",
                                            "body", "body_base64", "size", "body_size", "truncated", "time_ms",
                                            "timings", "remote_ip", "final_url", "redirects"}));
  EXPECT_EQ(record["status"], 200);
  EXPECT_EQ(record["status_text"], "OK");
  EXPECT_EQ(record["content_type"], "application/json");
  EXPECT_EQ(record["is_text"], true);
  EXPECT_EQ(record["body"], "{\"hi\":1}");
  // A text body goes into "body" and leaves "body_base64" present but null, so a reader can rely
  // on both keys being there.
  EXPECT_TRUE(record["body_base64"].is_null());
  // Nothing was cut off here, so both sizes equal the 8 bytes that were sent.
  EXPECT_EQ(record["size"], 8);
  EXPECT_EQ(record["body_size"], 8);
  EXPECT_EQ(record["truncated"], false);
  EXPECT_EQ(record["remote_ip"], "127.0.0.1");
  EXPECT_EQ(record["final_url"], server.url("/hello"));
  EXPECT_EQ(record["redirects"], nlohmann::ordered_json::array());
  // The whole object is compared, so an extra field fails as well as a wrong one. The cookie had
  // no expiry, which is recorded as null and not left out.
  EXPECT_EQ(record["cookies"][0], nlohmann::ordered_json({{"name", "sid"},
                                                          {"value", "abc"},
                                                          {"path", "/"},
                                                          {"expires", nullptr},
                                                          {"http_only", true},
                                                          {"secure", true},
                                                          {"same_site", "Lax"}}));
  EXPECT_EQ(record["cookies"][1]["name"], "theme");
  // The timing differs from run to run, so the test asks for its presence and not for a value.
  EXPECT_TRUE(record["timings"].contains("ttfb_ms"));

  // HTTP/1.1, no Accept-Encoding, no cookie sent back, our own User-Agent.
  const WireRequest sent = server.requests().at(0);
  EXPECT_EQ(sent.request_line(), "GET /hello HTTP/1.1");
  // Without this header the server is not invited to compress, so the body arrives in the form
  // whose bytes are counted above.
  EXPECT_FALSE(sent.has_header("accept-encoding"));
  EXPECT_FALSE(sent.has_header("cookie"));
  EXPECT_EQ(sent.header("user-agent"), "Velmora-Cloud/1.0.0");
}

TEST(OutboundClient, LoopbackIsRefusedWithoutTheTestSettingAndNothingConnects) {
  RawServer server(routes({{"/", reply("200 OK", "", "no")}}));
  // The default policy leaves loopback closed. The server is listening all the same, so a
  // connection made too early would succeed and be counted.
  Outcome o = get(server.url("/"), TargetPolicy{});
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().code, "blocked_network");
  EXPECT_EQ(o.error().message, "127.0.0.1 is not a public address; the cloud calls public addresses only.");
  // The error alone could also be reported after connecting. The count of zero shows that the
  // refusal came first.
  EXPECT_EQ(server.connections(), 0);
}

TEST(OutboundClient, ANameIsRefusedForTheAddressItResolvesTo) {
  RawServer server(routes({{"/", reply("200 OK", "", "no")}}));
  // The URL is put together by hand because server.url() gives the address literal. A name has to
  // go through resolution before there is an address to judge.
  const std::string url = "http://localhost:" + std::to_string(server.port()) + "/";
  Outcome o = get(url, TargetPolicy{});
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().code, "blocked_network");
  // For a name the message gives both the name and the address behind it. The machine running this
  // must therefore resolve localhost to 127.0.0.1.
  EXPECT_EQ(o.error().message,
            "\"localhost\" is 127.0.0.1, which is not a public address; the cloud calls public addresses only.");
  EXPECT_EQ(server.connections(), 0);
  // Under the test setting the same name reaches the server through the pinned address.
  Outcome allowed = get(url);
  ASSERT_TRUE(allowed) << allowed.error().message;
  EXPECT_EQ(allowed->http.status, 200);
}

TEST(OutboundClient, EveryRedirectHopIsCheckedAgain) {
  struct Case {
    std::string_view location;
    std::string_view message;
  };
  constexpr Case kCases[] = {
      {"http://169.254.169.254/latest/meta-data/",
       "The server redirected to \"http://169.254.169.254/latest/meta-data/\": 169.254.169.254 is not a public "
       "address; the cloud calls public addresses only."},
      {"http://10.0.0.7:8080/admin",
       "The server redirected to \"http://10.0.0.7:8080/admin\": 10.0.0.7 is not a public address; the cloud calls "
       "public addresses only."},
      {"http://0.0.0.0/",
       "The server redirected to \"http://0.0.0.0/\": 0.0.0.0 is not a public address; the cloud calls public "
       "addresses only."},
      {"http://[::ffff:192.168.0.1]/",
       "The server redirected to \"http://[::ffff:c0a8:1]/\": ::ffff:192.168.0.1 is not a public address; the cloud "
       "calls public addresses only."},
      {"ftp://8.8.8.8/file",
       "The server redirected to \"ftp://8.8.8.8/file\"; only http:// and https:// addresses are followed."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.location));
    // Each case gets a fresh server, so the request count checked at the end starts from zero.
    RawServer server(routes({{"/start", reply("302 Found", "Location: " + std::string(c.location) + "\r\n", "")}}));
    Outcome o = get(server.url("/start"));
    ASSERT_FALSE(o);
    // A bad scheme reached through a redirect also reports blocked_network. The same scheme in the
    // URL the caller typed reports invalid_url.
    EXPECT_EQ(o.error().code, "blocked_network");
    EXPECT_EQ(o.error().message, c.message);
    // The first hop was allowed and sent, and the refusal came at the second.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(OutboundClient, FollowsRedirectsItselfAndRecordsThem) {
  // The chain runs POST /a, 301, GET /b, 303, GET /c?x=1, 200. The Location values are relative,
  // so the client has to resolve each against the URL it has just called.
  RawServer server(routes({
      {"/a", reply("301 Moved Permanently", "Location: /b\r\n", "")},
      {"/b", reply("303 See Other", "Location: /c?x=1\r\n", "")},
      {"/c?x=1", reply("200 OK", "Content-Type: text/plain\r\n", "done")},
  }));
  Request r;
  r.method = "POST";
  r.url = server.url("/a");
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = "payload";
  Outcome o = send(r, loopback_allowed());
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->http.body, "done");
  EXPECT_EQ(o->http.final_url, server.url("/c?x=1"));
  // Three requests make two redirects. The assertion stops the test before the list is indexed if
  // there are fewer.
  ASSERT_EQ(o->redirects.size(), 2u);
  EXPECT_EQ(o->redirects[0].status, 301);
  EXPECT_EQ(o->redirects[0].from, server.url("/a"));
  // The server sent "/b", and the record holds the resolved absolute URL.
  EXPECT_EQ(o->redirects[0].to, server.url("/b"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].request_line(), "POST /a HTTP/1.1");
  EXPECT_EQ(requests[0].body, "payload");
  // RFC 9110 §15.4.2/§15.4.4: 301 and 303 turn POST into GET without the body.
  EXPECT_EQ(requests[1].request_line(), "GET /b HTTP/1.1");
  EXPECT_TRUE(requests[1].body.empty());
  // The caller set this header for the body, so it has to go when the body goes.
  EXPECT_FALSE(requests[1].has_header("content-type"));
}

TEST(OutboundClient, StopsAtTheRedirectCap) {
  // There is no route for /4, so a client that went past the cap would come back with a 404
  // response and not with the error expected below.
  RawServer server(routes({
      {"/1", reply("302 Found", "Location: /2\r\n", "")},
      {"/2", reply("302 Found", "Location: /3\r\n", "")},
      {"/3", reply("302 Found", "Location: /4\r\n", "")},
  }));
  Request r;
  r.url = server.url("/1");
  // The redirects from /1 to /2 and from /2 to /3 use up the two that are allowed. The answer of
  // /3 is a third one and ends the send with an error.
  r.max_redirects = 2;
  Outcome o = send(r, loopback_allowed());
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().code, "send_failed");
  EXPECT_EQ(o.error().message, "Too many redirects.");

  // Zero means that redirects are not followed, which is different from a cap that is exceeded:
  // the 302 itself comes back as a successful outcome.
  r.max_redirects = 0;
  Outcome unfollowed = send(r, loopback_allowed());
  ASSERT_TRUE(unfollowed);
  EXPECT_EQ(unfollowed->http.status, 302);
}

TEST(OutboundClient, CapsTheBodyAtTenMebibytes) {
  // This is 10485760 + 100 bytes, so the answer is just over the cap and Content-Length announces
  // the full length.
  const std::string big(10 * 1024 * 1024 + 100, 'x');
  RawServer server(routes({{"/big", reply("200 OK", "Content-Type: text/plain\r\n", big)}}));
  Outcome o = get(server.url("/big"));
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_TRUE(o->http.truncated);
  // The size is the number of bytes kept, 10485760, and not the announced length. Reaching the cap
  // is no error: the outcome holds a response marked as truncated.
  EXPECT_EQ(o->http.size, 10u * 1024 * 1024);
  EXPECT_EQ(o->http.body->size(), 10u * 1024 * 1024);
}

TEST(OutboundClient, CapsTime) {
  // The handler takes the request and sends nothing, so the connection works and the missing
  // answer is what the client has to give up on.
  RawServer server([](int fd, RawServer& s) {
    WireRequest req;
    if (velmora::testing::read_request(fd, req)) s.wait(5000);  // never answers in time
  });
  Request r;
  r.url = server.url("/slow");
  // This limit has to run out while the handler is still waiting, or the send would end for some
  // other reason than the timeout.
  r.timeout_ms = 1000;
  Outcome o = send(r, loopback_allowed());
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().code, "send_failed");
  // Too many redirects share the code send_failed, so the message is what tells a timeout apart.
  EXPECT_EQ(o.error().message, "The server did not answer in time.");
}

TEST(OutboundClient, RefusesHeadersThatWouldBreakTheRequest) {
  RawServer server(routes({{"/", reply("200 OK", "", "")}}));
  Request r;
  r.url = server.url("/");
  // Written out as it stands, the CR LF would end the X-Note line and make "X-Injected: 1" a
  // header of its own.
  r.headers = {{"X-Note", "a\r\nX-Injected: 1"}};
  Outcome o = send(r, loopback_allowed());
  ASSERT_FALSE(o);
  // The message names the header but does not repeat its value.
  EXPECT_EQ(o.error().message, "The value of header \"X-Note\" has characters that cannot be sent.");
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace velmora::backend::outbound
