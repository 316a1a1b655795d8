// Signing in: blocked accounts, the captcha after repeated failures, rate limits.
#include <gtest/gtest.h>

#include <functional>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// Runs the sign-in, registration, reset and invite actions against a BackendProcess and checks the
// status and body of each reply. Every test starts its own server, and the limit test starts one
// per case, because failures and attempts are counted on the server and would otherwise carry
// over. Accounts come from make_user, which also hands back a signed-in token.
TEST(SessionsTest, ABlockedAccountCannotSignInAndItsSessionsStopWorking) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com", "secret123");
  // Set after make_user has returned the token, so the 401 below shows a session that was already
  // open being cut off.
  server.sql("UPDATE users SET blocked_at = 1 WHERE id = " + std::to_string(ada.id));

  EXPECT_EQ(server.post("auth_me", {}, ada.token).status, 401);
  // A wrong password gets the ordinary answer even on a blocked account. Only a caller who knows
  // the password is told of the block.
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
  // Both the surrounding spaces and the capitals have to be removed before the lookup; the reply
  // carries the address as it was registered.
  auto login = server.post("auth_login", {{"email", " ADA@Example.com "}, {"password", "secret123"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(login.body["data"]["user"]["id"], ada.id);
  EXPECT_EQ(login.body["data"]["user"]["email"], "ada@example.com");
}

TEST(SessionsTest, RepeatedFailuresAskForTheCaptchaUntilOneIsGiven) {
  BackendProcess server;
  server.make_user("Ada", "ada@example.com", "secret123");
  auto attempt = [&](const std::string& password, const std::string& captcha = "") {
    nlohmann::json body = {{"email", "ada@example.com"}, {"password", password}};
    // Left out altogether when empty, so the server sees a missing field and not a blank one.
    if (!captcha.empty()) body["turnstile_token"] = captcha;
    return server.post("auth_login", body);
  };
  EXPECT_FALSE(attempt("wrong0001").body.contains("captcha_required"));
  EXPECT_FALSE(attempt("wrong0002").body.contains("captcha_required"));
  // The third failure is still a plain 422, but its body already warns that the next attempt needs
  // a captcha.
  auto third = attempt("wrong0003");
  EXPECT_EQ(third.status, 422);
  EXPECT_EQ(third.body["captcha_required"], true);

  // The password is right here, so the 428 shows that the captcha is demanded before a good
  // password can succeed.
  auto without = attempt("secret123");
  EXPECT_EQ(without.status, 428);
  EXPECT_EQ(without.body, nlohmann::json({{"code", "captcha_required"},
                                          {"captcha_required", true},
                                          {"message", "Please complete the human check first."}}));
  EXPECT_EQ(attempt("secret123", "made-up").status, 428);

  auto pass = server.captcha_pass();
  auto with = attempt("secret123", pass);
  ASSERT_EQ(with.status, 200) << with.raw;
  // A success clears the address's failures; the pass was used up.
  EXPECT_EQ(attempt("secret123").status, 200);
  // Offers the same pass to another action, which answers 422 where sign-in answers 428.
  EXPECT_EQ(server
                .post("auth_register", {{"name", "Bob"},
                                        {"email", "bob@example.com"},
                                        {"password", "secret123"},
                                        {"password_confirmation", "secret123"},
                                        {"turnstile_token", pass}})
                .status,
            422);
}

TEST(SessionsTest, TooManyMailRequestsFromOneAddressAre429) {
  BackendProcess server;
  int last = 0;
  // Five requests are let through and the sixth is refused. Each brings a new captcha pass, since
  // a pass works once. No account was made on this server, so the 200s also show that an unknown
  // address is answered like any other.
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

TEST(SessionsTest, EveryAttemptLimitPerClientAndPerAccountEndsIn429) {
  struct Case {
    std::string_view name;
    std::string action;
    // The number of calls that must not be answered with 429; the one after them must be.
    int allowed;
    bool needs_team;  // the calls come from a user with a team workspace
    // Takes the server so that a body can fetch a new captcha pass, and the attempt number so that
    // it can vary the address.
    std::function<nlohmann::json(const BackendProcess&, int i, std::int64_t team)> body;
  };
  // The token is made up, so these calls count towards the limit without a real reset.
  auto bogus_reset = [](const std::string& email) {
    return nlohmann::json{
        {"email", email}, {"token", "0000"}, {"password", "new12345"}, {"password_confirmation", "new12345"}};
  };
  // Per-address cases repeat one address, and per-client cases use a new one each time. Sign-in
  // allows 30 for an address and 60 for a client, so with a repeated address the client limit
  // would never be the one reached.
  const Case cases[] = {
      {"sign-ins for one address", "auth_login", 30, false,
       [](auto&, int, auto) {
         return nlohmann::json{{"email", "ada@example.com"}, {"password", "wrong1234"}};
       }},
      {"sign-ins from one client", "auth_login", 60, false,
       [](auto&, int i, auto) {
         return nlohmann::json{{"email", "x" + std::to_string(i) + "@example.com"}, {"password", "wrong1234"}};
       }},
      {"registrations for one address", "auth_register", 5, false,
       [](auto& server, int, auto) {
         return nlohmann::json{{"name", "Ada"},           {"email", "ada@example.com"},
                               {"password", "secret123"}, {"password_confirmation", "secret123"},
                               {"website", ""},           {"turnstile_token", server.captcha_pass()}};
       }},
      {"resets for one address", "auth_reset_password", 10, false,
       [&](auto&, int, auto) { return bogus_reset("ada@example.com"); }},
      {"resets from one client", "auth_reset_password", 20, false,
       [&](auto&, int i, auto) { return bogus_reset("x" + std::to_string(i) + "@example.com"); }},
      {"invites by one account", "workspace_invite_store", 10, true,
       [](auto&, int i, auto team) {
         return nlohmann::json{
             {"workspace_id", team}, {"emails", "x" + std::to_string(i) + "@example.com"}, {"role", "viewer"}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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
      // Any other status will do, since the sign-ins here fail on purpose and still have to be
      // counted.
      ASSERT_NE(reply.status, 429) << "attempt " << i;
    }
    auto refused = server.post(c.action, c.body(server, c.allowed, team), token);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, nlohmann::json({{"code", "too_many_requests"},
                                            {"message", "Too many attempts. Please wait a minute and try again."}}));
  }
}

}  // namespace
}  // namespace velmora::backend::testing
