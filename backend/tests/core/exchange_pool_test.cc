// The pool of threads for calls to other hosts: places capped per user and in all,
// each call on a thread of its own, its place given back before it is done, and
// nobody called back once the pool has stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <variant>

#include "core/exchange_pool.h"

namespace velmora::backend {
namespace {

using namespace std::chrono_literals;
using Ticket = ExchangePool::Ticket;
using Full = ExchangePool::Full;

TEST(ExchangePoolTest, PlacesAreCappedPerUserAndInAllAndComeBack) {
  ExchangePool pool(3, 2);
  struct Case {
    std::string_view name;
    std::int64_t user;
    std::optional<Full> refused;
  };
  const Case cases[] = {
      {"a user's first", 1, std::nullopt},
      {"a user's second", 1, std::nullopt},
      {"a user's third", 1, Full::User},
      {"another user, the last place", 2, std::nullopt},
      {"a third user, no place left", 3, Full::Pool},
      {"a full user is told so first", 1, Full::User},
  };
  std::vector<Ticket> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto place = pool.reserve(c.user);
    if (c.refused) {
      ASSERT_TRUE(std::holds_alternative<Full>(place));
      EXPECT_EQ(std::get<Full>(place), *c.refused);
    } else {
      ASSERT_TRUE(std::holds_alternative<Ticket>(place));
      held.push_back(std::get<Ticket>(place));
    }
  }
  EXPECT_EQ(pool.in_flight(), 3u);
  held.erase(held.begin());  // one of user 1's
  EXPECT_EQ(pool.in_flight(), 2u);
  EXPECT_TRUE(std::holds_alternative<Ticket>(pool.reserve(3)));
}

TEST(ExchangePoolTest, EachCallRunsOnAThreadOfItsOwnAndGivesItsPlaceBackBeforeItIsDone) {
  ExchangePool pool(4, 4);
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<int> waiting{0};
  std::vector<std::future<std::size_t>> dones;
  for (int i = 0; i < 4; ++i) {
    auto told = std::make_shared<std::promise<std::size_t>>();
    dones.push_back(told->get_future());
    pool.run(
        std::get<Ticket>(pool.reserve(i)),
        [&] {
          ++waiting;
          opened.wait();
        },
        [&pool, told] { told->set_value(pool.in_flight()); });
  }
  // All four wait at once: none waits for another's thread.
  while (waiting < 4) std::this_thread::yield();
  open.set_value();
  for (auto& done : dones) EXPECT_LT(done.get(), 4u);  // its own place was already back
  EXPECT_EQ(pool.in_flight(), 0u);
}

TEST(ExchangePoolTest, AfterStopNoOneIsCalledBack) {
  std::atomic<int> told{0};
  std::atomic<bool> finished{false};
  std::promise<void> open;
  {
    ExchangePool pool(2, 2);
    std::atomic<bool> started{false};
    pool.run(
        std::get<Ticket>(pool.reserve(1)),
        [&started, &finished, opened = open.get_future().share()] {
          started = true;
          opened.wait();
          finished = true;
        },
        [&] { ++told; });
    while (!started) std::this_thread::yield();
    pool.stop();
    pool.run(
        std::get<Ticket>(pool.reserve(1)), [] {}, [&] { ++told; });
    open.set_value();
  }  // waits a while for the call under way
  EXPECT_TRUE(finished);
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace velmora::backend
