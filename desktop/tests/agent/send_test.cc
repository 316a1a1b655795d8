// /send through the real sender to real loopback targets, the body limit, and parallel requests.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "limits/limits.h"
#include "support/test_server.h"
#include "test_support.h"

namespace velmora::agent {
namespace {

using nlohmann::json;
using testing::parse_reply;
using testing::round_trip;

// A loopback target server on a free port, stopped with the test.
class Target {
 public:
  // Routes are registered before the server starts, so a request can't arrive ahead of its
  // handler.
  Target() {
    httplib::Server& routes = m_server.routes();
    routes.Get("/hello",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    routes.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(40000, 'b'), "text/plain");
    });
    // Three seconds is the yardstick for the parallel test, whose quick requests must be done
    // within 2.5 seconds.
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      res.set_content("late", "text/plain");
    });
    // Turns off Nagle's algorithm, which could hold back small writes and distort the timings.
    routes.set_tcp_nodelay(true);
    m_server.start();
  }
  std::string url(std::string_view path) const { return m_server.url(std::string(path)); }

 private:
  velmora::testing::TestServer m_server{velmora::testing::TestServer::Scheme::Http};
};

// One agent serves the tests of this file, whereas a Target lives only as long as the test that
// makes it.
std::uint16_t agent_port() {
  static const std::uint16_t port = testing::start_test_agent();
  return port;
}

// `extra` must be whole header lines with their line ends. The body comes last and Content-Length
// is its size in bytes, which lets a caller cut the text exactly between head and body.
std::string send_request_text(const std::string& body, std::string_view version = "1.1", std::string_view extra = "") {
  return "POST /send HTTP/" + std::string(version) +
         "\r\nOrigin: http://localhost:4200\r\nX-Velmora-Agent: 1\r\nContent-Type: application/json\r\n" +
         std::string(extra) + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The smallest record used here for a GET without a body; json does the escaping of the URL.
std::string get_record(const std::string& url) {
  return json{{"method", "GET"}, {"url", url}, {"body", {{"mode", "none"}}}}.dump();
}

// The raw text is matched because parsing would hide the order: nlohmann's json keeps object
// members sorted by itself. The size of 5 is the length of "hello".
TEST(AgentSend, ReturnsTheResponseRecordSortedByName) {
  Target target;
  const auto reply = parse_reply(round_trip(agent_port(), send_request_text(get_record(target.url("/hello")))));
  EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "http://localhost:4200");
  // Member order at both depths, with only time_ms and the headers left open.
  static const std::regex shape(
      R"(\{"response":\{"body":"hello","body_base64":null,"content_type":"text/plain","final_url":"http://127\.0\.0\.1:[0-9]+/hello",)"
      R"("headers":\[(\{"key":"[^"]*","value":"[^"]*"\},?)+\],"is_text":true,"remote_ip":"127\.0\.0\.1","size":5,"status":200,)"
      R"("status_text":"OK","time_ms":[0-9]+,"truncated":false\}\})");
  // regex_match needs the whole body to fit, so an extra member or trailing bytes fail as well.
  EXPECT_TRUE(std::regex_match(reply.body, shape)) << reply.body;
}

TEST(AgentSend, PassesTargetStatusesAndSenderErrorsOnAs200) {
  Target target;
  const auto missing =
      json::parse(parse_reply(round_trip(agent_port(), send_request_text(get_record(target.url("/missing"))))).body);
  // The target's 404 is data inside the record and doesn't become the agent's own status.
  EXPECT_EQ(missing["response"]["status"], 404);

  // A port that nothing listens on: the sender's own text, unchanged, under `error`.
  const int free_port = velmora::testing::free_port();
  const auto raw =
      round_trip(agent_port(), send_request_text(get_record("http://127.0.0.1:" + std::to_string(free_port) + "/")));
  const auto refused = parse_reply(raw);
  EXPECT_EQ(refused.status_line, "HTTP/1.1 200 OK");
  const json body = json::parse(refused.body);
  ASSERT_TRUE(body.contains("error")) << refused.body;
  EXPECT_FALSE(body.contains("response"));
  // With position 0, rfind can match only at the start, so this is a prefix test; the text after
  // the prefix is left open.
  EXPECT_EQ(body["error"].get<std::string>().rfind("Could not connect: ", 0), 0u) << refused.body;

  const auto unknown_method = json::parse(
      parse_reply(
          round_trip(agent_port(),
                     send_request_text(
                         json{{"method", "GE T"}, {"url", target.url("/hello")}, {"body", {{"mode", "none"}}}}.dump())))
          .body);
  // Comparing the whole object also rules out a `response` beside the error.
  EXPECT_EQ(unknown_method, json({{"error", "Unknown HTTP method."}}));
}

TEST(AgentSend, RefusesRecordsThatDoNotRead) {
  // Valid JSON that isn't a record is the caller's mistake and gets 400, unlike a failed send,
  // which is a 200 with `error`.
  const auto empty_object = parse_reply(round_trip(agent_port(), send_request_text("{}")));
  EXPECT_EQ(empty_object.status_line, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(empty_object.body.rfind(R"({"error":"Bad request: missing field `method`)", 0), 0u) << empty_object.body;
}

TEST(AgentSend, GoesOutChunkedWhenTheReplyIsLong) {
  Target target;
  const std::string record = get_record(target.url("/big"));
  const auto chunked = parse_reply(round_trip(agent_port(), send_request_text(record)));
  EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
  // A plain == inside EXPECT_TRUE keeps 40000 letters out of the failure message.
  EXPECT_TRUE(json::parse(chunked.body)["response"]["body"] == std::string(40000, 'b'));
  // HTTP/1.0 has no chunked coding, so the same long reply must come with its length instead.
  const auto old = parse_reply(round_trip(agent_port(), send_request_text(record, "1.0")));
  EXPECT_EQ(old.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(old.header("Content-Length"), std::to_string(old.body.size()));
}

TEST(AgentSend, ContinuesBeforeTheBodyOfAnExpectingRequest) {
  Target target;
  const std::string record = get_record(target.url("/hello"));
  testing::RawClient client(agent_port());
  const std::string full = send_request_text(record, "1.1", "Expect: 100-continue\r\n");
  // Sends the head alone. The client then waits for the 100, so an agent that wanted the body
  // first would leave both sides waiting.
  client.send(full.substr(0, full.size() - record.size()));
  EXPECT_EQ(testing::normalise_dates(client.read_reply(true)),
            "HTTP/1.1 100 Continue\r\nServer: velmora-agent/1.0.0\r\nDate: <date>\r\nContent-Length: 0\r\n\r\n");
  client.send(record);
  const auto reply = parse_reply(client.read_reply());
  EXPECT_EQ(json::parse(reply.body)["response"]["body"], "hello");
}

TEST(AgentSend, AcceptsBodiesUpTo30MiBAndRefusesLarger) {
  Target target;
  const std::string too_large = R"({"error":"The request is too large for the agent."})";
  // A real record padded with white space to exactly the limit is sent.
  std::string record = get_record(target.url("/hello"));
  // White space after a JSON value is ignored, so the record keeps its meaning at any size.
  record.append(kMaxAgentBody - record.size(), ' ');
  // Pins the constant itself: 30 * 1024 * 1024 = 31457280.
  ASSERT_EQ(record.size(), 31457280u);
  const auto at_limit = parse_reply(round_trip(agent_port(), send_request_text(record)));
  EXPECT_EQ(json::parse(at_limit.body)["response"]["body"], "hello");

  // Also exactly at the limit, but not JSON: the 400 shows that it was read and failed in parsing,
  // not on its size.
  const auto junk = parse_reply(round_trip(agent_port(), send_request_text(std::string(kMaxAgentBody, 'x'))));
  EXPECT_EQ(junk.status_line, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(junk.body.rfind(R"({"error":"Bad request: )", 0), 0u);

  // One more space makes 31457281 bytes, the first size refused. The reply still names the origin,
  // so the page can read why.
  const auto over = parse_reply(round_trip(agent_port(), send_request_text(record + " ")));
  EXPECT_EQ(over.status_line, "HTTP/1.1 413 Payload Too Large");
  EXPECT_EQ(over.header("Access-Control-Allow-Origin"), "http://localhost:4200");
  EXPECT_EQ(over.body, too_large);

  // The same limit holds for a chunked body, counted after decoding.
  std::string chunked =
      "POST /send HTTP/1.1\r\nOrigin: http://localhost:4200\r\nX-Velmora-Agent: 1\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string piece(1024 * 1024, ' ');
  // Chunk sizes are hexadecimal: 100000 is 1048576 bytes, and thirty such chunks come to exactly
  // the limit.
  for (int i = 0; i < 30; ++i) chunked += "100000\r\n" + piece + "\r\n";
  // The one-byte chunk goes over the limit and the zero chunk ends the body. A body of spaces that
  // was let through would give a parse error instead of this text.
  chunked += "1\r\n \r\n0\r\n\r\n";
  EXPECT_EQ(parse_reply(round_trip(agent_port(), chunked)).body, too_large);
}

TEST(AgentSend, AnswersFiftyRequestsWhileASlowSendRuns) {
  Target target;
  const auto slow_started = std::chrono::steady_clock::now();
  // Captures `target` by reference, which holds because the future is declared after it: on an
  // early exit the future is destroyed first and waits for its thread.
  auto slow = std::async(std::launch::async, [&] {
    return parse_reply(round_trip(agent_port(), send_request_text(get_record(target.url("/slow")))));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the slow send is out
  std::vector<std::future<std::string>> quick;
  for (int i = 0; i < 50; ++i) {
    const std::string record = get_record(target.url("/hello"));
    // `record` and `i` are captured by value, since the loop moves on while the thread still runs.
    quick.push_back(std::async(std::launch::async, [record, i] {
      // Even numbers ask for /health and odd ones do a real send, 25 of each, so both kinds must
      // get past the slow one.
      if (i % 2 == 0) {
        return parse_reply(
                   round_trip(agent_port(),
                              "GET /health HTTP/1.1\r\nOrigin: http://localhost:4200\r\nConnection: close\r\n\r\n"))
            .body;
      }
      return json::parse(parse_reply(round_trip(agent_port(), send_request_text(record))).body)["response"]["body"]
          .get<std::string>();
    }));
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(quick[i].get(), i % 2 == 0 ? R"({"app":"Velmora Desktop","version":"1.0.0"})" : "hello");
  }
  const auto quick_done = std::chrono::steady_clock::now() - slow_started;
  // Measured from the start of the slow send, so the 200 ms pause counts and about 2.3 seconds are
  // left for the fifty.
  EXPECT_LT(quick_done, std::chrono::milliseconds(2500)) << "the quick requests waited for the slow one";
  // A wait of zero only polls. A timeout means that the slow send is still running, so the quick
  // ones did overlap with it.
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(json::parse(slow.get().body)["response"]["body"], "late");
}

}  // namespace
}  // namespace velmora::agent
