// The windows behind the 429 limits and the sign-in guard, on a clock moved by hand:
// what is admitted, what is refused, and the wait a refusal names.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "security/rate_limiter.h"
#include "security/sign_in_guard.h"

namespace velmora::backend {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
  RateLimiter::Clock::time_point now{};
  RateLimiter limiter{[this] { return now; }};
};

TEST(RateLimiterTest, AllowFromAdmitsNewcomersPastTheLimitAndNamesTheRealWait) {
  // Limit 2 per 600 s for one key; each step is one call by a client at a time.
  struct Step {
    std::chrono::milliseconds at;
    std::string client;
    bool want_admitted;
    std::chrono::seconds want_wait;
  };
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a newcomer passes a used-up limit, those that used it are held back",
       {{0s, "a", true, 0s}, {0s, "b", true, 0s}, {0s, "c", true, 0s}, {0s, "a", false, 600s}, {0s, "c", false, 600s}}},
      {"a refused client waits until its own attempt leaves the window",
       {{0s, "a", true, 0s}, {100s, "b", true, 0s}, {200s, "a", false, 400s}, {600s, "a", true, 0s}}},
      {"or until the key falls below the limit, when that comes first",
       {{0s, "a", true, 0s}, {10s, "b", true, 0s}, {20s, "c", true, 0s}, {30s, "c", false, 580s}}},
      {"a part of a second still to wait counts as a second",
       {{0s, "a", true, 0s}, {0s, "b", true, 0s}, {599'500ms, "a", false, 1s}, {600s, "a", true, 0s}}},
      {"below the limit everyone is admitted, the same client too",
       {{0s, "a", true, 0s}, {1s, "a", true, 0s}, {2s, "a", false, 598s}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    int i = 0;
    for (const auto& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(i++));
      clock.now = RateLimiter::Clock::time_point{} + step.at;
      auto admission = clock.limiter.allow_from("key", step.client, 2, 600s);
      EXPECT_EQ(admission.admitted, step.want_admitted);
      EXPECT_EQ(admission.wait, step.want_wait);
    }
  }
}

TEST(RateLimiterTest, AllowCountsEveryoneAlikeAndTakeBackAndForgetDropOneClientsEvents) {
  ManualClock clock;
  auto& limiter = clock.limiter;
  EXPECT_TRUE(limiter.allow("k", 2, 60s));
  clock.now += 20s;
  EXPECT_TRUE(limiter.allow("k", 2, 60s));
  auto refused = limiter.allow("k", 2, 60s);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.wait, 40s);  // the first event leaves at 60 s
  clock.now += 40s;
  EXPECT_TRUE(limiter.allow("k", 2, 60s));

  ASSERT_TRUE(limiter.allow_from("acct", "a", 10, 60s));
  ASSERT_TRUE(limiter.allow_from("acct", "a", 10, 60s));
  ASSERT_TRUE(limiter.allow_from("acct", "b", 10, 60s));
  limiter.take_back("acct", "a");
  EXPECT_EQ(limiter.count("acct", 60s), 2u);
  limiter.forget_from("acct", "a");
  EXPECT_EQ(limiter.count("acct", 60s), 1u);
  limiter.take_back("acct", "nobody");
  EXPECT_EQ(limiter.count("acct", 60s), 1u);
}

TEST(SignInGuardTest, FailuresCountAgainstTheAccountAndTheClientThatMadeThem) {
  using Gate = SignInGuard::Gate;
  // "fail" and "pass" settle an admitted check as a wrong or a right password, "skip"
  // as not made, "open" leaves it charged. A step repeated `times` names the n-th
  // repetition's account where its account holds "#".
  struct Step {
    std::string client;
    std::string outcome;  // fail, pass, skip, open
    Gate want_gate;
    std::chrono::seconds want_wait{0};
    int times = 1;
    std::string account = "ada@example.com";
    std::chrono::seconds later{0};  // the clock moves on this much first
  };
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
  };
  // Client "a" fails thirty times for the account: the bound is reached.
  auto past_bound = [](std::vector<Step> then) {
    std::vector<Step> steps = {{"a", "fail", Gate::Open, 0s, 3}, {"a", "fail", Gate::NeedsCaptcha, 0s, 27}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
  };
  const Case cases[] = {
      {"the captcha after three failures from anyone",
       {{"a", "fail", Gate::Open, 0s, 2}, {"b", "fail", Gate::Open}, {"c", "pass", Gate::NeedsCaptcha}}},
      {"thirty failures hold back their client, never the owner on another address",
       past_bound({{"a", "fail", Gate::Refused, 900s},
                   {"owner", "pass", Gate::NeedsCaptcha},
                   // The owner's success forgives the owner only: the guesses still count.
                   {"owner", "pass", Gate::NeedsCaptcha},
                   {"a", "fail", Gate::Refused, 900s}})},
      {"past the bound a fresh address is heard once",
       past_bound({{"b", "fail", Gate::NeedsCaptcha}, {"b", "fail", Gate::Refused, 900s}})},
      {"guesses sent at once are charged at once",
       past_bound({{"b", "open", Gate::NeedsCaptcha}, {"b", "fail", Gate::Refused, 900s}})},
      {"a check that was not made is taken back",
       past_bound({{"owner", "skip", Gate::NeedsCaptcha}, {"owner", "pass", Gate::NeedsCaptcha}})},
      {"the window lets a held-back client go",
       past_bound({{"a", "fail", Gate::Refused, 600s, 1, "ada@example.com", 300s},
                   {"a", "pass", Gate::Open, 0s, 1, "ada@example.com", 600s}})},
      {"twenty failures of one client for any accounts ask it for the captcha",
       {{"a", "fail", Gate::Open, 0s, 20, "x#@example.com"},
        {"a", "pass", Gate::NeedsCaptcha},
        {"b", "pass", Gate::Open}}},
      {"sixty attempts a minute from one client",
       {{"a", "skip", Gate::Open, 0s, 60}, {"a", "skip", Gate::Refused, 60s}, {"b", "skip", Gate::Open}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    SignInGuard guard(clock.limiter);
    int i = 0;
    for (const auto& step : c.steps) {
      clock.now += step.later;
      for (int n = 0; n < step.times; ++n) {
        SCOPED_TRACE("step " + std::to_string(i) + " time " + std::to_string(n));
        std::string account = step.account;
        if (auto hash = account.find('#'); hash != std::string::npos) account.replace(hash, 1, std::to_string(n));
        auto verdict = guard.admit(account, step.client);
        ASSERT_EQ(verdict.gate, step.want_gate);
        EXPECT_EQ(verdict.wait, step.want_wait);
        if (verdict.gate == Gate::Refused) continue;
        if (step.outcome == "fail") guard.failed(step.client);
        if (step.outcome == "pass") guard.succeeded(account, step.client);
        if (step.outcome == "skip") guard.not_checked(account, step.client);
      }
      ++i;
    }
  }
}

}  // namespace
}  // namespace velmora::backend
