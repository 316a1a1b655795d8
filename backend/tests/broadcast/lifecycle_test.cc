// Starting and stopping the broadcaster, and publishing from many threads.
#include "broadcast_fixture.h"

#include <thread>
#include <vector>

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// Port 0 asks the system for any free port. The tests then take the real one from what start()
// returns.
BroadcastSettings loopback_settings(std::uint16_t port) {
  return BroadcastSettings{"127.0.0.1", port, kAppKey, kSecret};
}

TEST(BroadcasterLifecycleTest, PortZeroPicksAFreePortAndATakenPortIsReported) {
  LoopThread loop;
  Broadcaster first(loop.context(), loopback_settings(0));
  // The loop is never started in this test, so start() has to bind and report its port on the
  // calling thread.
  const std::uint16_t port = first.start();
  ASSERT_NE(port, 0);

  Broadcaster second(loop.context(), loopback_settings(port));
  try {
    second.start();
    FAIL() << "a second broadcaster bound the same port";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Could not listen for broadcasts on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  }
}

TEST(BroadcasterLifecycleTest, StopClosesClientsAsGoingAway) {
  LoopThread loop;
  Broadcaster broadcaster(loop.context(), loopback_settings(0));
  const std::uint16_t port = broadcaster.start();
  loop.start();
  TestSocket client(port, app_target());
  // Waiting for a first message shows that the server has taken the client on, so stop() has a
  // live connection to close.
  ASSERT_TRUE(client.next().has_value());

  // stop() runs on the loop's thread, and the loop keeps running afterwards so that the close can
  // still reach the client.
  loop.run_on([&] { broadcaster.stop(); });
  const auto closed = client.closed();
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(closed->code, 1001);
  loop.run_on([&] { broadcaster.stop(); });  // a second stop is harmless
  // The TestSocket constructor throws when it can't connect, which shows that the port no longer
  // accepts clients.
  EXPECT_THROW(TestSocket(port, app_target()), std::runtime_error);
  // Locals are destroyed in reverse order, so without this the broadcaster would go while the
  // loop's thread was still running.
  loop.finish();
}

TEST(BroadcasterLifecycleTest, StoppingWithoutStartingIsHarmless) {
  LoopThread loop;
  Broadcaster broadcaster(loop.context(), loopback_settings(0));
  broadcaster.stop();
  broadcaster.publish("docs.x", "changed", json::object());
}

class ConcurrentPublishTest : public BroadcastTest {};

TEST_F(ConcurrentPublishTest, EveryEventFromEveryThreadArrivesOnce) {
  Peer reader = join();
  subscribe(reader, "docs.busy");
  // Takes the subscription answer off the queue, so the loop below reads only events.
  next_text(*reader.socket);

  constexpr int kThreads = 8;
  constexpr int kEach = 50;
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; ++t) {
    publishers.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        broadcaster().publish("docs.busy", "changed", json{{"thread", t}, {"i", i}});
      }
    });
  }
  for (auto& publisher : publishers) publisher.join();

  std::vector<std::vector<int>> seen(kThreads);
  for (int n = 0; n < kThreads * kEach; ++n) {
    const json event = next_json(*reader.socket);
    // The lines below index into the message unchecked, so a failed read ends the test here.
    if (::testing::Test::HasFailure()) return;
    const json data = json::parse(event["data"].get<std::string>());
    seen[data["thread"].get<int>()].push_back(data["i"].get<int>());
  }
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    std::vector<int> want(kEach);
    for (int i = 0; i < kEach; ++i) want[i] = i;
    // Comparing with 0 to 49 catches a lost, repeated or reordered event. Order between threads is
    // left open.
    EXPECT_EQ(seen[t], want);  // each thread's events keep their order
  }
  expect_nothing_else(reader);
}

TEST_F(ConcurrentPublishTest, BadUtf8InDataIsReplacedNotThrown) {
  Peer reader = join();
  subscribe(reader, "docs.text");
  next_text(*reader.socket);
  broadcaster().publish("docs.text", "changed", json{{"name", "bad \xff byte"}});
  // The byte FF can't occur in UTF-8. It arrives as EF BF BD, the replacement character U+FFFD,
  // with the text around it intact.
  EXPECT_EQ(next_json(*reader.socket)["data"], "{\"name\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace velmora::backend::testing
