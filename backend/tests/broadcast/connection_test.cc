// Connecting to the broadcast service: handshake, refusals, keep-alive and bad messages.
#include "broadcast_fixture.h"

#include "broadcast/limits.h"

#include <regex>

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// Opens real sockets against the fixture's broadcaster and checks what a client sees from the
// handshake to the close. Refused connections get an error message and then a close code, whereas
// a bad message on an established connection gets an error and the connection stays. An oversized
// message does close it. The keep-alive tests at the end use a fixture with a much shorter
// activity timeout, so the server's own pings arrive soon.
class ConnectionTest : public BroadcastTest {};

TEST_F(ConnectionTest, EstablishedCarriesSocketIdAndActivityTimeoutAsAString) {
  const auto socket = open();
  const json hello = next_json(*socket);
  EXPECT_EQ(hello["event"], "pusher:connection_established");
  // `data` is JSON encoded as a string inside the outer JSON, so it has to be parsed a second time
  // below.
  ASSERT_TRUE(hello["data"].is_string()) << hello.dump();
  const json data = json::parse(hello["data"].get<std::string>());
  // The fixture's default activity timeout of 30 seconds, announced as a number.
  EXPECT_EQ(data["activity_timeout"], 30);
  ASSERT_TRUE(data["socket_id"].is_string());
  EXPECT_TRUE(std::regex_match(data["socket_id"].get<std::string>(), std::regex(R"(\d+\.\d+)"))) << data.dump();
  EXPECT_EQ(data.size(), 2u) << data.dump();
}

TEST_F(ConnectionTest, EachConnectionGetsItsOwnSocketId) {
  const Peer first = join();
  const Peer second = join();
  EXPECT_NE(first.id, second.id);
}

TEST_F(ConnectionTest, PingIsAnsweredWithPong) {
  Peer peer = join();
  peer.socket->send_text(R"({"event":"pusher:ping","data":{}})");
  EXPECT_EQ(next_text(*peer.socket), R"({"data":{},"event":"pusher:pong"})");
  // Some clients send data as a JSON-encoded string.
  peer.socket->send_text(R"({"event":"pusher:ping","data":"{}"})");
  EXPECT_EQ(next_text(*peer.socket), R"({"data":{},"event":"pusher:pong"})");
}

TEST_F(ConnectionTest, RefusedConnectionsGetTheProtocolsErrorAndCloseCode) {
  struct Case {
    std::string_view name;
    std::string target;
    std::string want_error;
    std::uint16_t want_code;
  };
  // A path outside /app/ gets the same 4001 as an unknown key, even though it contains the right
  // key. The two protocol cases use the right key, so 4007 can only come from the protocol.
  const Case cases[] = {
      {"wrong app key", app_target("ffffffffffffffffffffffffffffffff"),
       R"({"data":{"code":4001,"message":"Application does not exist"},"event":"pusher:error"})", 4001},
      {"not under /app/", "/other/0a1b2c3d4e5f60718293a4b5c6d7e8f9?protocol=7",
       R"({"data":{"code":4001,"message":"Application does not exist"},"event":"pusher:error"})", 4001},
      {"no protocol", "/app/0a1b2c3d4e5f60718293a4b5c6d7e8f9?client=js",
       R"({"data":{"code":4007,"message":"Unsupported protocol version"},"event":"pusher:error"})", 4007},
      {"older protocol", "/app/0a1b2c3d4e5f60718293a4b5c6d7e8f9?protocol=6",
       R"({"data":{"code":4007,"message":"Unsupported protocol version"},"event":"pusher:error"})", 4007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto socket = open(c.target);
    // The error text has to arrive before the close, so it is read first.
    EXPECT_EQ(next_text(*socket), c.want_error);
    const auto closed = socket->closed();
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->code, c.want_code);
  }
}

TEST_F(ConnectionTest, BadMessagesAreAnsweredWithAnErrorAndTheConnectionStays) {
  struct Case {
    std::string_view name;
    std::string message;
    std::string want;
  };
  const Case cases[] = {
      {"not JSON", "{event", R"({"data":{"code":null,"message":"Invalid message format"},"event":"pusher:error"})"},
      {"JSON array", R"(["pusher:ping"])",
       R"({"data":{"code":null,"message":"Invalid message format"},"event":"pusher:error"})"},
      {"no event", R"({"data":{}})",
       R"({"data":{"code":null,"message":"Invalid message format"},"event":"pusher:error"})"},
      {"event not a string", R"({"event":7})",
       R"({"data":{"code":null,"message":"Invalid message format"},"event":"pusher:error"})"},
      {"unknown event", R"({"event":"client-typing","channel":"docs.a","data":{}})",
       R"({"data":{"code":null,"message":"Unsupported event"},"event":"pusher:error"})"},
      {"subscribe without channel", R"({"event":"pusher:subscribe","data":{}})",
       R"({"data":{"code":null,"message":"Subscribe needs a channel name"},"event":"pusher:error"})"},
      {"subscribe with data not an object", R"({"event":"pusher:subscribe","data":"nonsense"})",
       R"({"data":{"code":null,"message":"Subscribe needs a channel name"},"event":"pusher:error"})"},
      {"unsubscribe with channel a number", R"({"event":"pusher:unsubscribe","data":{"channel":5}})",
       R"({"data":{"code":null,"message":"Unsubscribe needs a channel name"},"event":"pusher:error"})"},
  };
  // One connection serves all the cases, so each answer also shows that the message before it did
  // not close the socket.
  Peer peer = join();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.socket->send_text(c.message);
    EXPECT_EQ(next_text(*peer.socket), c.want);
  }
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  peer.socket->send_binary(std::string("\x00\x01\x02", 3));
  EXPECT_EQ(next_text(*peer.socket),
            R"({"data":{"code":null,"message":"Binary messages are not supported"},"event":"pusher:error"})");
  expect_nothing_else(peer);
}

TEST_F(ConnectionTest, OversizedMessageClosesThatConnectionOnly) {
  Peer big = join();
  Peer bystander = join();
  // One byte over the cap is enough. Code 1009 is the WebSocket code for a message that is too
  // big.
  big.socket->send_text(std::string(kMaxClientMessage + 1, 'x'));
  const auto closed = big.socket->closed();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->code, 1009);
  expect_nothing_else(bystander);
}

TEST_F(ConnectionTest, MessageAtTheCapIsRead) {
  Peer peer = join();
  const std::string head = R"({"event":"pusher:ping","data":{"pad":")";
  const std::string tail = R"("}})";
  // The padding brings the message to exactly kMaxClientMessage bytes: head is 38 and tail is 3,
  // so it is the cap less 41. With the test above this pins the limit from both sides.
  peer.socket->send_text(head + std::string(kMaxClientMessage - head.size() - tail.size(), 'x') + tail);
  EXPECT_EQ(next_text(*peer.socket), R"({"data":{},"event":"pusher:pong"})");
}

// 300 ms keeps the waits short, but a test has to answer a ping within a similarly short time.
class KeepAliveTest : public BroadcastTest {
 protected:
  KeepAliveTest() : BroadcastTest(std::chrono::milliseconds(300)) {}
};

TEST_F(KeepAliveTest, QuietClientIsPingedThenClosedWhenItStaysQuiet) {
  Peer quiet = join();
  // The client has sent nothing, so this ping is the server's own reaction to the silence.
  EXPECT_EQ(next_text(*quiet.socket), R"({"data":{},"event":"pusher:ping"})");
  const auto closed = quiet.socket->closed();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->code, 4201);
  EXPECT_EQ(closed->reason, "Pong reply not received");
}

TEST_F(KeepAliveTest, AnsweringThePingKeepsTheConnection) {
  Peer peer = join();
  // Each new ping can only arrive if the pong of the round before kept the connection open.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(next_text(*peer.socket), R"({"data":{},"event":"pusher:ping"})");
    peer.socket->send_text(R"({"event":"pusher:pong","data":{}})");
  }
  // A zero wait asks whether a close has already arrived, without giving one time to come.
  EXPECT_FALSE(peer.socket->closed(std::chrono::milliseconds(0)).has_value());
  expect_nothing_else(peer);
}

// The 300 ms timeout would be 0 if cut to whole seconds; the client is told 1 instead.
TEST_F(KeepAliveTest, AnnouncedTimeoutIsAtLeastOneSecond) {
  const auto socket = open();
  const json hello = next_json(*socket);
  EXPECT_EQ(json::parse(hello["data"].get<std::string>())["activity_timeout"], 1);
}

}  // namespace
}  // namespace velmora::backend::testing
