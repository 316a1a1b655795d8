// The router's access levels on a real database: who reaches a handler of each
// level, and the exact refusal of everyone else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <future>
#include <thread>

#include "actions/router.h"
#include "api/session.h"
#include "broadcast/broadcaster.h"
#include "core/exchange_pool.h"
#include "core/settings.h"
#include "db/migrations.h"
#include "mail/outbox.h"
#include "realtime/change_feed.h"
#include "security/password_gate.h"
#include "security/rate_limiter.h"
#include "security/secret_box.h"
#include "support/temp_folder.h"

namespace velmora::backend {
namespace {

// Answers the id of the caller the router resolved, or null.
Outcome echo_caller(ActionContext& ctx) {
  // Both arms are spelled out as json because a number and nullptr share no common type for the
  // conditional.
  return Success{ctx.caller ? nlohmann::json(ctx.caller->id) : nlohmann::json(nullptr), {}};
}

// Waits once, then answers whether its next step saw the same call: the body at the
// same address, and the caller.
Outcome wait_then_echo(ActionContext& ctx) {
  // Only the address is kept, to be compared later and never read through. If the next step got a
  // copy of the body, the answer would be false.
  const nlohmann::json* body = &ctx.body;
  Awaiting awaiting;
  // The wait ends on another thread while start returns at once. done is moved into that thread
  // because the parameter is gone when start returns.
  awaiting.start = [](std::function<void()> done) { std::thread(std::move(done)).detach(); };
  // Captures the address by value and not ctx, since this function has returned by the time the
  // step runs; the step works with the context it is handed.
  awaiting.then = [body](ActionContext& next) -> Outcome {
    // Throws after the wait, so the test can see that an exception in a later step still becomes
    // an answer.
    if (next.body.contains("fail")) throw DatabaseError("the disk is gone");
    return Success{{{"same_body", body == &next.body}, {"caller", next.caller ? next.caller->id : 0}}, {}};
  };
  return awaiting;
}

// Calls run_action directly, with no HTTP in between, on a database in a temporary folder. Members
// are initialised in the order they are declared: folder has to precede db and outbox, which take
// paths inside it, and services has to follow everything it is built from.
class RouterTest : public ::testing::Test {
 protected:
  static std::filesystem::path make_folder() { return testing::make_temp_folder("velmora-router-test"); }

  void SetUp() override {
    auto lease = db.connect();
    // Has to come before the first add, which needs the users table.
    migrate(*lease);
    // No action marks a super-administrator or blocks an account yet.
    auto add = [&](const std::string& name, bool super_admin, bool blocked) {
      std::string email = name + "@example.com";
      // The three placeholders take name, email and the flag, in that order. The password hash can
      // be a dummy because no one signs in with a password here; the session is opened directly
      // below.
      lease
          ->prepare(
              "INSERT INTO users (name, email, password_hash, is_super_admin, created_at)"
              " VALUES (?, ?, 'unused', ?, 1)")
          .bind_all(name, email, super_admin ? 1 : 0)
          .run();
      if (blocked) lease->prepare("UPDATE users SET blocked_at = 1 WHERE email = ?").bind_all(email).run();
      // Finds the new id by email, which is unique here because it is built from the account's
      // name. step must run before the column is read.
      auto row = lease->prepare("SELECT id FROM users WHERE email = ?");
      row.bind_all(email);
      row.step();
      // The session is opened after any block is set, so the blocked account does hold a token and
      // its refusal has to come from the block.
      return std::pair{row.int64(0), open_session(*lease, row.int64(0))};
    };
    member = add("member", false, false);
    admin = add("admin", true, false);
    // Also a super-administrator, so a 401 for this account cannot be put down to missing rights.
    blocked_admin = add("blocked", true, true);
  }

  void TearDown() override { std::filesystem::remove_all(folder); }

  // Runs echo_caller at the given level, so a 200 also shows which caller the router resolved. An
  // empty token sends an empty authorization value, not a bare "Bearer ".
  ActionAnswer call(Access access, const std::string& token) {
    ActionEntry entry{"echo_caller", access, echo_caller};
    return run_action(services, entry, {"echo_caller", "{}", token.empty() ? "" : "Bearer " + token, "", "127.0.0.1"});
  }

  std::filesystem::path folder = make_folder();
  Settings settings;
  Database db{(folder / "velmora.sqlite").string()};
  Outbox outbox{folder / "outbox"};
  RateLimiter limiter;
  boost::asio::io_context io;  // never run: nothing here is broadcast
  Broadcaster broadcaster{io, BroadcastSettings{"127.0.0.1", 0, "key", "secret"}};
  ChangeFeed feed{broadcaster};
  ExchangePool exchanges{1, 1};
  PasswordGate passwords{1, 1, std::chrono::seconds(1)};
  Services services{
      settings, db,        outbox,   limiter, feed, "link-secret", *SecretBox::from_hex(std::string(64, 'a')),
      {},       exchanges, passwords};
  // Each pair is the user id and the session token.
  std::pair<std::int64_t, std::string> member, admin, blocked_admin;
};

TEST_F(RouterTest, EachAccessLevelLetsInExactlyItsCallers) {
  const nlohmann::json unauthenticated = {{"code", "unauthenticated"}, {"message", "Please sign in to continue."}};
  const nlohmann::json not_admin = {{"code", "forbidden"}, {"message", "Only a super-administrator can do this."}};
  struct Case {
    std::string_view name;
    Access access;
    std::string token;
    int status;
    nlohmann::json body;
  };
  // A public action answers null even when a valid token is sent. A member at the
  // super-administrator level gets 403, while a blocked super-administrator gets the same 401 as
  // someone with no token.
  const Case cases[] = {
      {"public, no token", Access::Public, "", 200, {{"data", nullptr}}},
      {"public ignores a token", Access::Public, member.second, 200, {{"data", nullptr}}},
      {"signed in, no token", Access::SignedIn, "", 401, unauthenticated},
      {"signed in, bad token", Access::SignedIn, "0123abcd", 401, unauthenticated},
      {"signed in, a member", Access::SignedIn, member.second, 200, {{"data", member.first}}},
      {"signed in, a super-administrator", Access::SignedIn, admin.second, 200, {{"data", admin.first}}},
      {"super-administrator, no token", Access::SuperAdmin, "", 401, unauthenticated},
      {"super-administrator, a member", Access::SuperAdmin, member.second, 403, not_admin},
      {"super-administrator, blocked", Access::SuperAdmin, blocked_admin.second, 401, unauthenticated},
      {"super-administrator, one", Access::SuperAdmin, admin.second, 200, {{"data", admin.first}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = call(c.access, c.token);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(nlohmann::json(reply.body), c.body);  // the same members, whatever their order
  }
}

TEST_F(RouterTest, AnActionThatWaitsGoesOnWithTheSameCallAfterItsWait) {
  struct Case {
    std::string_view name;
    std::string body;
    int status;
    nlohmann::json answer;
  };
  // The 503 answer carries a general message; the exception's own text, "the disk is gone", does
  // not appear in it.
  const Case cases[] = {
      {"the next step sees the call", "{}", 200, {{"data", {{"same_body", true}, {"caller", member.first}}}}},
      {"a failure in the next step is its answer",
       R"({"fail":true})",
       503,
       {{"code", "service_unavailable"}, {"message", "The service is unavailable right now. Please try again soon."}}},
  };
  ActionEntry entry{"wait_then_echo", Access::SignedIn, wait_then_echo};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = run_action(services, entry, {"wait_then_echo", c.body, "Bearer " + member.second, "", "127.0.0.1"});
    // Stops the test here if the action did not wait, since the next step calls later.
    ASSERT_TRUE(first.later);
    std::promise<AnswerStep> resumed;
    // The callback may come on the detached thread, so the promise carries the step back to this
    // one.
    first.later([&](AnswerStep step) { resumed.set_value(std::move(step)); });
    // The first get waits for the step to arrive; the last pair of parentheses runs it, on the
    // test's own thread.
    auto reply = resumed.get_future().get()();
    // The action waits once, so its second answer has to be final.
    EXPECT_FALSE(reply.later);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(nlohmann::json(reply.body), c.answer);
  }
}

}  // namespace
}  // namespace velmora::backend
