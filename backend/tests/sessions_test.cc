// Signing in: blocked accounts, the captcha after repeated failures, rate limits.
#include <gtest/gtest.h>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

TEST(SessionsTest, ABlockedAccountCannotSignInAndItsSessionsStopWorking) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com", "secret123");
  server.sql("UPDATE users SET blocked_at = 1 WHERE id = " + std::to_string(ada.id));

  EXPECT_EQ(server.post("auth_me", {}, ada.token).status, 401);
  auto wrong = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "wrong1234"}});
  EXPECT_EQ(wrong.status, 422);
  EXPECT_EQ(wrong.body["code"], "invalid_credentials");
  auto refused = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "secret123"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, nlohmann::json({{"code", "account_blocked"},
                                          {"message", "This account has been blocked. Contact support if you "
                                                      "think this is a mistake."}}));
}

TEST(SessionsTest, TheAddressSignsInWhateverItsLetterCase) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com", "secret123");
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
    if (!captcha.empty()) body["turnstile_token"] = captcha;
    return server.post("auth_login", body);
  };
  EXPECT_FALSE(attempt("wrong0001").body.contains("captcha_required"));
  EXPECT_FALSE(attempt("wrong0002").body.contains("captcha_required"));
  auto third = attempt("wrong0003");
  EXPECT_EQ(third.status, 422);
  EXPECT_EQ(third.body["captcha_required"], true);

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
  EXPECT_EQ(server.post("auth_register", {{"name", "Bob"},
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
  for (int i = 0; i < 6; ++i) {
    last = server.post("auth_forgot_password", {{"email", "ada@example.com"}, {"turnstile_token", server.captcha_pass()}})
               .status;
    if (i < 5) {
      EXPECT_EQ(last, 200) << i;
    }
  }
  EXPECT_EQ(last, 429);
}

}  // namespace
}  // namespace velmora::backend::testing
