// Peers that send slowly or hold connections: what they are answered, and that a real /send to
// a loopback target is served while they hold the agent. Deadlines are shortened for the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_server.h"
#include "test_support.h"

namespace velmora::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::normalise_dates;
using testing::parse_reply;
using testing::RawClient;

const std::string kOrigin = "http://localhost:4200";
const std::string kSendHead =
    "POST /send HTTP/1.1\r\nOrigin: http://localhost:4200\r\nX-Velmora-Agent: 1\r\nContent-Type: application/json\r\n";
const std::string kTooLarge =
    "HTTP/1.1 413 Payload Too Large\r\nServer: velmora-agent/1.0.0\r\nDate: <date>\r\n"
    "Content-Type: application/json\r\n" +
    testing::cors_lines(kOrigin) + "Content-Length: 51\r\n\r\n" +
    R"({"error":"The request is too large for the agent."})";

// The program's serving with a pool of four workers and `limits`.
std::uint16_t agent_with(ServerLimits limits) {
  AgentServing serving = program_serving();
  serving.pool = PoolSize{1, 4, 30s};
  serving.limits = limits;
  return testing::start_test_agent(std::move(serving));
}

class SlowClients : public ::testing::Test {
 protected:
  SlowClients() {
    m_target.routes().Get(
        "/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    m_target.start();
  }

  // A record that GETs the target's /hello, padded with white space to `size` bytes when asked.
  std::string record(std::size_t size = 0) const {
    std::string text = json{{"method", "GET"}, {"url", m_target.url("/hello")}, {"body", {{"mode", "none"}}}}.dump();
    if (text.size() < size) text.append(size - text.size(), ' ');
    return text;
  }

  // The body the target answered a /send with, or the reply as it came.
  std::string real_send(std::uint16_t port) const {
    const std::string body = record();
    const auto reply = parse_reply(testing::round_trip(
        port, kSendHead + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
    if (reply.status_line != "HTTP/1.1 200 OK") return reply.status_line + " " + reply.body;
    return json::parse(reply.body)["response"]["body"].get<std::string>();
  }

  velmora::testing::TestServer m_target{velmora::testing::TestServer::Scheme::Http};
};

TEST_F(SlowClients, ASendIsServedWhileSlowBodiesHoldConnections) {
  ServerLimits limits;
  limits.body_step = 1s;
  const std::uint16_t port = agent_with(limits);
  // Each announces a 100 kB body and sends one byte of it: many more than there are workers.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 135; ++i) {
    slow.push_back(std::make_unique<RawClient>(port));
    slow.back()->send(kSendHead + "Content-Length: 100000\r\n\r\n{");
  }
  EXPECT_EQ(real_send(port), "hello");
  for (std::size_t i = 0; i < slow.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(normalise_dates(slow[i]->read_reply()), kTooLarge);
    EXPECT_TRUE(slow[i]->closed_by_server());
  }
}

struct Trickle {
  std::string_view name;
  std::string first;  // sent at once
  std::string piece;  // then sent every `every` until the server answers or closes
  std::chrono::milliseconds every;
  std::string want;  // everything the server wrote before it closed
};

// Sends as the row says, for at most twenty seconds; returns what the server wrote and whether
// it closed the connection.
std::pair<std::string, bool> trickle(std::uint16_t port, const Trickle& row) {
  RawClient client(port);
  client.send(row.first);
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!client.readable_within(row.every) && std::chrono::steady_clock::now() < give_up) {
    if (!row.piece.empty()) client.send(row.piece);
  }
  std::string written = normalise_dates(client.read_to_end());
  return {std::move(written), client.closed_by_server()};
}

TEST_F(SlowClients, BodiesAreCutByTheirDeadlinesWhateverTheirPace) {
  ServerLimits limits;
  limits.body = 3s;
  limits.body_step = 1s;
  limits.body_step_bytes = 16 * 1024;
  const std::uint16_t port = agent_with(limits);
  const Trickle rows[] = {
      {"one byte, then silence", kSendHead + "Content-Length: 100000\r\n\r\n{", "", 100ms, kTooLarge},
      {"one byte every tenth of a second", kSendHead + "Content-Length: 100000\r\n\r\n{", " ", 100ms, kTooLarge},
      {"a chunk, then silence", kSendHead + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n", "", 100ms, kTooLarge},
      {"below the least rate", kSendHead + "Content-Length: 10000000\r\n\r\n{", std::string(1024, ' '), 100ms,
       kTooLarge},
      {"above the least rate, never done", kSendHead + "Content-Length: 10000000\r\n\r\n{", std::string(4096, ' '),
       50ms, kTooLarge},
  };
  for (const Trickle& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [written, closed] = trickle(port, row);
    EXPECT_EQ(written, row.want);
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(real_send(port), "hello");
}

TEST_F(SlowClients, HeadsAreCutByTheirDeadlineWithoutAReply) {
  ServerLimits limits;
  limits.idle = 1s;
  limits.head = 1s;
  const std::uint16_t port = agent_with(limits);
  const Trickle rows[] = {
      {"silent", "", "", 100ms, ""},
      {"part of a head, then silence", "GET /health HTTP/1.1\r\nOrigin: ", "", 100ms, ""},
      {"a head one byte at a time, never ending", "GET /health HTTP/1.1\r\nX-Long: ", "a", 50ms, ""},
  };
  for (const Trickle& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [written, closed] = trickle(port, row);
    EXPECT_EQ(written, row.want);
    EXPECT_TRUE(closed);
  }
}

const std::string kHealth = "GET /health HTTP/1.1\r\nOrigin: http://localhost:4200\r\nConnection: close\r\n\r\n";
const std::string kHealthBody = R"({"app":"Velmora Desktop","version":"1.0.0"})";

TEST_F(SlowClients, AtTheConnectionCapTheLongestSilentOneGivesWay) {
  ServerLimits limits;
  limits.connections = 4;
  const std::uint16_t port = agent_with(limits);
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 4; ++i) silent.push_back(std::make_unique<RawClient>(port));
  EXPECT_EQ(parse_reply(testing::round_trip(port, kHealth)).body, kHealthBody);
  EXPECT_TRUE(silent[0]->closed_by_server()) << "the first connection made room";
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(silent[i]->closed_by_server()) << i;
}

TEST_F(SlowClients, AtTheConnectionCapBusyOnesHoldANewcomerBackUntilTheirDeadline) {
  ServerLimits limits;
  limits.connections = 4;
  limits.head = 2s;
  const std::uint16_t port = agent_with(limits);
  std::vector<std::unique_ptr<RawClient>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<RawClient>(port));
    busy.back()->send("GET /health HTTP/1.1\r\n");
  }
  EXPECT_EQ(parse_reply(testing::round_trip(port, kHealth)).body, kHealthBody);
  // The newcomer was let in only once the four had been cut.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(busy[i]->closed_by_server()) << i;
}

TEST_F(SlowClients, ABodyPastTheBudgetOfBodiesBeingReadIsAnsweredBusy) {
  ServerLimits limits;
  limits.bodies_held = 64 * 1024;
  limits.body_step = 30s;
  const std::uint16_t port = agent_with(limits);
  // The accept thread reads the connections it holds before it accepts a new one, so the
  // answer on a new connection shows that everything sent before it has been read.
  auto holding = std::make_unique<RawClient>(port);
  holding->send(kSendHead + "Content-Length: 100000\r\n\r\n" + std::string(60000, ' '));
  EXPECT_EQ(parse_reply(testing::round_trip(port, kHealth)).body, kHealthBody);

  const std::string half = record(20000).substr(0, 10000);
  RawClient refused(port);
  refused.send(kSendHead + "Content-Length: 20000\r\n\r\n" + half);
  EXPECT_EQ(normalise_dates(refused.read_reply()),
            "HTTP/1.1 503 Service Unavailable\r\nServer: velmora-agent/1.0.0\r\nDate: <date>\r\n"
            "Content-Type: application/json\r\n" +
                testing::cors_lines(kOrigin) + "Content-Length: 78\r\n\r\n" +
                R"({"error":"The local agent is busy with too many requests; try again shortly."})");

  // Once the holder has gone, the same body in the same two steps is sent.
  holding.reset();
  EXPECT_EQ(parse_reply(testing::round_trip(port, kHealth)).body, kHealthBody);
  const std::string body = record(20000);
  RawClient sent(port);
  sent.send(kSendHead + "Content-Length: 20000\r\nConnection: close\r\n\r\n" + body.substr(0, 10000));
  EXPECT_EQ(parse_reply(testing::round_trip(port, kHealth)).body, kHealthBody);
  sent.send(body.substr(10000));
  const auto reply = parse_reply(sent.read_reply());
  ASSERT_EQ(reply.status_line, "HTTP/1.1 200 OK") << reply.body;
  EXPECT_EQ(json::parse(reply.body)["response"]["body"], "hello");
}

}  // namespace
}  // namespace velmora::agent
