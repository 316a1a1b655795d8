// The gate in front of password hashing: some run, a few wait a while, the rest are
// turned away at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "security/password_gate.h"

namespace velmora::backend {
namespace {

using namespace std::chrono_literals;

void until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

TEST(PasswordGateTest, SomeRunSomeWaitTheRestAreTurnedAwayAtOnce) {
  PasswordGate gate(2, 2, 60s);
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<int> running{0};
  std::vector<std::future<std::optional<int>>> inside;
  auto held = [&] {
    return std::async(std::launch::async, [&] {
      return gate.run([&] {
        ++running;
        opened.wait();
        return 7;
      });
    });
  };
  inside.push_back(held());
  inside.push_back(held());
  until([&] { return running == 2; });
  inside.push_back(held());
  inside.push_back(held());
  until([&] { return gate.inside() == 4; });

  EXPECT_EQ(gate.run([] { return 1; }), std::nullopt);  // full: no wait at all
  EXPECT_EQ(running, 2);                                // the two waiters are still waiting

  open.set_value();
  for (auto& result : inside) EXPECT_EQ(result.get(), 7);
  EXPECT_EQ(gate.inside(), 0u);
  EXPECT_EQ(gate.run([] { return 1; }), 1);
}

TEST(PasswordGateTest, AWaiterGivesUpWhenItsWaitRunsOut) {
  PasswordGate gate(1, 1, 50ms);
  std::promise<void> open;
  std::atomic<bool> holding{false};
  auto holder = std::async(std::launch::async, [&, opened = open.get_future().share()] {
    return gate.run([&] {
      holding = true;
      opened.wait();
      return true;
    });
  });
  // Inside is not yet running: wait until the holder has the slot.
  until([&] { return holding.load(); });
  EXPECT_EQ(gate.run([] { return true; }), std::nullopt);
  open.set_value();
  EXPECT_EQ(holder.get(), true);
}

}  // namespace
}  // namespace velmora::backend
