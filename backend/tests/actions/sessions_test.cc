// Signing in: blocked accounts, the captcha after repeated failures, rate limits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "support/backend_process.h"
#include "support/raw_client.h"

namespace velmora::backend::testing {
namespace {

// Sends sign-ins, registrations, password resets, mail requests and invites to a backend server
// and checks when they are refused and how. Every test starts its own server, and the table of
// limits one per row, because the server counts attempts and leftovers would shift the call at
// which a captcha or a 429 appears. A captcha pass works once, so requests that need one fetch a
// new one. Requests go one after another except in the last test, which uses raw connections to
// have many in flight together.
TEST(SessionsTest, ABlockedAccountCannotSignInAndItsSessionsStopWorking) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com", "secret123");
  // The block comes after make_user has returned a token, so the next call tries a session that
  // was opened before it.
  server.sql("UPDATE users SET blocked_at = 1 WHERE id = " + std::to_string(ada.id));

  EXPECT_EQ(server.post("auth_me", {}, ada.token).status, 401);
  // A wrong password gets the usual answer, so the block is told only to someone who gives the
  // right one.
  auto wrong = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "wrong1234"}});
  EXPECT_EQ(wrong.status, 422);
  EXPECT_EQ(wrong.body["code"], "invalid_credentials");
  auto refused = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "secret123"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, nlohmann::json({{"code", "account_blocked"},
                                          {"message",
                                           "This account has been blocked. Contact support if you "
                                           "think this is a mistake."}}));
}

TEST(SessionsTest, TheAddressSignsInWhateverItsLetterCase) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com", "secret123");
  // Differs from the stored address by capitals and by a space at each end; it must still find the
  // account, and the reply shows the stored form.
  auto login = server.post("auth_login", {{"email", " ADA@Example.com "}, {"password", "secret123"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(login.body["data"]["user"]["id"], ada.id);
  EXPECT_EQ(login.body["data"]["user"]["email"], "ada@example.com");
}

// Failures one and two carry no flag, the third does, and from then on even the right password
// needs a pass. The calls build on each other's count, so their order matters.
TEST(SessionsTest, RepeatedFailuresAskForTheCaptchaUntilOneIsGiven) {
  BackendProcess server;
  server.make_user("Ada", "ada@example.com", "secret123");
  auto attempt = [&](const std::string& password, const std::string& captcha = "") {
    nlohmann::json body = {{"email", "ada@example.com"}, {"password", password}};
    // Left out altogether when there is no pass, as a client that was never asked for one would
    // do.
    if (!captcha.empty()) body["turnstile_token"] = captcha;
    return server.post("auth_login", body);
  };
  EXPECT_FALSE(attempt("wrong0001").body.contains("captcha_required"));
  EXPECT_FALSE(attempt("wrong0002").body.contains("captcha_required"));
  // Still an ordinary 422 for the wrong password: the flag announces what the next attempt will
  // need.
  auto third = attempt("wrong0003");
  EXPECT_EQ(third.status, 422);
  EXPECT_EQ(third.body["captcha_required"], true);

  // The password is right, so only the missing pass can cause the 428.
  auto without = attempt("secret123");
  EXPECT_EQ(without.status, 428);
  EXPECT_EQ(without.body, nlohmann::json({{"code", "captcha_required"},
                                          {"captcha_required", true},
                                          {"message", "Please complete the human check first."}}));
  // A token that was never issued counts as none.
  EXPECT_EQ(attempt("secret123", "made-up").status, 428);

  auto pass = server.captcha_pass();
  auto with = attempt("secret123", pass);
  ASSERT_EQ(with.status, 200) << with.raw;
  // A success clears the address's failures; the pass was used up.
  EXPECT_EQ(attempt("secret123").status, 200);
  // Bob's details are new and complete, which leaves the spent pass as the reason for the 422.
  EXPECT_EQ(server
                .post("auth_register", {{"name", "Bob"},
                                        {"email", "bob@example.com"},
                                        {"password", "secret123"},
                                        {"password_confirmation", "secret123"},
                                        {"turnstile_token", pass}})
                .status,
            422);
}

// No account is created here, yet the first five requests answer 200. The sixth, with i at 5, is
// the one refused.
TEST(SessionsTest, TooManyMailRequestsFromOneAddressAre429) {
  BackendProcess server;
  int last = 0;
  for (int i = 0; i < 6; ++i) {
    last =
        server.post("auth_forgot_password", {{"email", "ada@example.com"}, {"turnstile_token", server.captcha_pass()}})
            .status;
    if (i < 5) {
      EXPECT_EQ(last, 200) << i;
    }
  }
  EXPECT_EQ(last, 429);
}

// For each row, makes as many calls as are allowed, none of which may be a 429, then one more that
// must be. A row has to stay clear of the other limits on its action, so it varies or repeats the
// address accordingly.
TEST(SessionsTest, EveryAttemptLimitPerClientAndPerAccountEndsIn429WithItsRealWait) {
  struct Case {
    std::string_view name;
    std::string action;
    int allowed;
    bool needs_team;  // the calls come from a user with a team workspace
    // Builds the body of attempt i. It gets the server to fetch captcha passes from and the team
    // id, which stays 0 for rows that need no team.
    std::function<nlohmann::json(const BackendProcess&, int i, std::int64_t team)> body;
    std::string want_message;
    int window_minutes;  // Retry-After lies within the last minute of it
  };
  // No reset was ever requested on these servers, so the token cannot match. One address repeated
  // meets the limit of 10 per address; x0, x1 and so on use each address once and reach the limit
  // of 20 per client.
  auto bogus_reset = [](const std::string& email) {
    return nlohmann::json{
        {"email", email}, {"token", "0000"}, {"password", "new12345"}, {"password_confirmation", "new12345"}};
  };
  const Case cases[] = {
      {"sign-in failures for one address", "auth_login", 30, false,
       [](auto& server, int, auto) {
         // Repeated failures ask for the captcha, so each attempt brings a fresh pass; otherwise
         // the captcha could refuse it before the limit does.
         return nlohmann::json{
             {"email", "ada@example.com"}, {"password", "wrong1234"}, {"turnstile_token", server.captcha_pass()}};
       },
       "Too many attempts. Please try again in 15 minutes.", 15},
      {"sign-ins from one client", "auth_login", 60, false,
       [](auto&, int i, auto) {
         // A new address each time leaves every address with a single failure, far from its own
         // limit of 30, so the 60 sign-ins add up only for the client.
         return nlohmann::json{{"email", "x" + std::to_string(i) + "@example.com"}, {"password", "wrong1234"}};
       },
       "Too many attempts. Please wait a minute and try again.", 1},
      {"registrations for one address", "auth_register", 5, false,
       [](auto& server, int, auto) {
         return nlohmann::json{{"name", "Ada"},           {"email", "ada@example.com"},
                               {"password", "secret123"}, {"password_confirmation", "secret123"},
                               {"website", ""},           {"turnstile_token", server.captcha_pass()}};
       },
       "Too many attempts. Please try again in 10 minutes.", 10},
      {"resets for one address", "auth_reset_password", 10, false,
       [&](auto&, int, auto) { return bogus_reset("ada@example.com"); },
       "Too many attempts. Please try again in 10 minutes.", 10},
      {"resets from one client", "auth_reset_password", 20, false,
       [&](auto&, int i, auto) { return bogus_reset("x" + std::to_string(i) + "@example.com"); },
       "Too many attempts. Please wait a minute and try again.", 1},
      {"invites by one account", "workspace_invite_store", 10, true,
       [](auto&, int i, auto team) {
         // The invited addresses all differ, so what the calls have in common is the account that
         // invites.
         return nlohmann::json{
             {"workspace_id", team}, {"emails", "x" + std::to_string(i) + "@example.com"}, {"role", "viewer"}};
       },
       "Too many attempts. Please try again in 10 minutes.", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share actions and the client's address, so attempts counted for one row would use up
    // the allowance of the next.
    BackendProcess server;
    std::string token;
    std::int64_t team = 0;
    if (c.needs_team) {
      auto owner = server.make_user("Olga", "olga@example.com");
      token = owner.token;
      team = make_team(server, owner, "Team");
    }
    for (int i = 0; i < c.allowed; ++i) {
      auto reply = server.post(c.action, c.body(server, i, team), token);
      // Any status but 429 will do, as many of these attempts are meant to fail for other reasons.
      ASSERT_NE(reply.status, 429) << "attempt " << i;
    }
    // Passing c.allowed as i continues the series: after x0 to x59 comes x60, again an address not
    // used before.
    auto refused = server.post(c.action, c.body(server, c.allowed, team), token);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, nlohmann::json({{"code", "too_many_requests"}, {"message", c.want_message}}));
    // Stops here if the header is missing, because at() below would throw.
    ASSERT_EQ(refused.headers.count("retry-after"), 1u);
    int seconds = std::stoi(refused.headers.at("retry-after"));
    // For 15 minutes the wait must be above 840 and at most 900 seconds; for one minute, above 0
    // and at most 60. This relies on the row's calls taking less than a minute, as the window is
    // already running.
    EXPECT_GT(seconds, (c.window_minutes - 1) * 60);
    EXPECT_LE(seconds, c.window_minutes * 60);
  }
}

// People each making one attempt at the same moment, each from an address of their own,
// are all served: the password work waits its turn instead of being refused.
TEST(SessionsTest, ABurstOfPeopleSigningUpOrInAtOnceIsServed) {
  constexpr int kPeople = 16;
  BackendProcess server;
  std::vector<nlohmann::json> sign_ins, sign_ups;
  // Accounts, bodies and captcha passes are all prepared beforehand, so that the burst consists of
  // nothing but the requests under test.
  for (int i = 0; i < kPeople; ++i) {
    const std::string n = std::to_string(i);
    server.make_user("Known " + n, "known" + n + "@example.com", "secret123");
    sign_ins.push_back({{"email", "known" + n + "@example.com"}, {"password", "secret123"}});
    sign_ups.push_back({{"name", "New " + n},
                        {"email", "new" + n + "@example.com"},
                        {"password", "secret123"},
                        {"password_confirmation", "secret123"},
                        {"website", ""},
                        {"turnstile_token", server.captcha_pass()}});
  }
  struct Case {
    std::string_view name;
    std::string action;
    // A reference, so the lists above must outlive the table.
    const std::vector<nlohmann::json>& bodies;
  };
  const Case cases[] = {{"sign-ins", "auth_login", sign_ins}, {"sign-ups", "auth_register", sign_ups}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every request is on the wire before the first answer is read.
    std::vector<std::unique_ptr<RawClient>> people;
    for (int i = 0; i < kPeople; ++i) {
      people.push_back(std::make_unique<RawClient>(server.port(), "127.0.4." + std::to_string(1 + i)));
    }
    for (int i = 0; i < kPeople; ++i) {
      const std::string body = c.bodies[i].dump();
      people[i]->send("POST /api/" + c.action + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // Each reply comes on its own connection, so reading in order works whichever is finished
    // first. The 30 seconds leave room for those whose password work is queued behind the others.
    for (int i = 0; i < kPeople; ++i) {
      auto reply = people[i]->read_reply(std::chrono::seconds(30));
      EXPECT_EQ(reply.status, 200) << reply.body;
    }
  }
}

}  // namespace
}  // namespace velmora::backend::testing
