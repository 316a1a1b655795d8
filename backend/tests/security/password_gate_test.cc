// The gate in front of password hashing: some run, more wait their turn in the order
// they came, a wait that runs out is not run, and a full room turns newcomers away at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "security/password_gate.h"

namespace velmora::backend {
namespace {

using namespace std::chrono_literals;

void until(const std::function<bool()>& done) {
  while (!done()) std::this_thread::yield();
}

// A job that keeps its running place until the test lets it go.
struct Holder {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<bool> holding{false};

  std::function<void()> job() {
    return [this] {
      holding = true;
      opened.wait();
    };
  }
  void until_holding() {
    until([&] { return holding.load(); });
  }
};

// Queues `work`; the future tells whether it ran.
std::future<bool> enter(PasswordGate& gate, std::function<void()> work) {
  auto told = std::make_shared<std::promise<bool>>();
  auto future = told->get_future();
  gate.run(std::move(work), [told](bool ran) { told->set_value(ran); });
  return future;
}

TEST(PasswordGateTest, SomeRunSomeWaitTheRestAreTurnedAwayAtOnce) {
  PasswordGate gate(2, 2, 60s);
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<int> running{0};
  auto held = [&] {
    ++running;
    opened.wait();
  };
  std::vector<std::future<bool>> inside;
  inside.push_back(enter(gate, held));
  inside.push_back(enter(gate, held));
  until([&] { return running == 2; });
  inside.push_back(enter(gate, held));
  inside.push_back(enter(gate, held));
  EXPECT_EQ(gate.inside(), 4u);

  // Full: the newcomer is told here and now, and its work never runs.
  auto turned_away = enter(gate, [] { ADD_FAILURE() << "ran in a full gate"; });
  ASSERT_EQ(turned_away.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(turned_away.get());
  EXPECT_EQ(running, 2);  // the two waiters are still waiting

  open.set_value();
  for (auto& result : inside) EXPECT_TRUE(result.get());
  EXPECT_EQ(running, 4);
  until([&] { return gate.inside() == 0; });
  EXPECT_TRUE(enter(gate, [] {}).get());
}

TEST(PasswordGateTest, WaitersAreServedInTheOrderTheyCame) {
  PasswordGate gate(1, 8, 60s);
  Holder held;
  auto holder = enter(gate, held.job());
  held.until_holding();
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 8; ++i) {
    waiters.push_back(enter(gate, [&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
    }));
  }
  held.open.set_value();
  EXPECT_TRUE(holder.get());
  for (auto& waiter : waiters) EXPECT_TRUE(waiter.get());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PasswordGateTest, AWaiterGivesUpWhenItsWaitRunsOut) {
  PasswordGate gate(1, 1, 50ms);
  Holder held;
  auto holder = enter(gate, held.job());
  held.until_holding();
  std::atomic<bool> waiter_ran{false};
  auto waiter = enter(gate, [&] { waiter_ran = true; });
  std::this_thread::sleep_for(100ms);  // past the waiter's 50 ms
  held.open.set_value();
  EXPECT_TRUE(holder.get());
  EXPECT_FALSE(waiter.get());
  EXPECT_FALSE(waiter_ran);
}

TEST(PasswordGateTest, AfterStopNothingRunsAndNoOneIsCalledBack) {
  std::atomic<int> ran{0}, told{0};
  Holder held;
  {
    PasswordGate gate(1, 4, 60s);
    gate.run(
        [&, job = held.job()] {
          job();
          ++ran;
        },
        [&](bool) { ++told; });
    held.until_holding();
    for (int i = 0; i < 3; ++i) gate.run([&] { ++ran; }, [&](bool) { ++told; });
    gate.stop();
    gate.run([&] { ++ran; }, [&](bool) { ++told; });
    held.open.set_value();
  }                   // joins the gate's threads
  EXPECT_EQ(ran, 1);  // the one under way ends
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace velmora::backend
