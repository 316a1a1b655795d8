// The per-account limits against a real server, with the attacker and the owner on
// addresses of their own: whatever the attacker does from elsewhere, the owner signs
// in, gets the reset mail asked for and uses the genuine reset link, while the
// attacker's own addresses run into the limits with the real wait in the answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

constexpr const char* kOwner = "ada@example.com";

nlohmann::json sign_in(const std::string& password, const std::string& captcha = "") {
  nlohmann::json body = {{"email", kOwner}, {"password", password}};
  if (!captcha.empty()) body["turnstile_token"] = captcha;
  return body;
}

nlohmann::json reset(const std::string& token) {
  return {{"email", kOwner}, {"token", token}, {"password", "newpass123"}, {"password_confirmation", "newpass123"}};
}

// A 429 whose sentence and Retry-After give the real wait: the first of the
// attacker's attempts, made moments ago, leaves the window `minutes` from now.
void expect_wait(const Reply& reply, int minutes) {
  EXPECT_EQ(reply.status, 429) << reply.raw;
  EXPECT_EQ(
      reply.body,
      nlohmann::json({{"code", "too_many_requests"},
                      {"message", "Too many attempts. Please try again in " + std::to_string(minutes) + " minutes."}}));
  ASSERT_EQ(reply.headers.count("retry-after"), 1u);
  int seconds = std::stoi(reply.headers.at("retry-after"));
  EXPECT_GT(seconds, (minutes - 1) * 60);
  EXPECT_LE(seconds, minutes * 60);
}

TEST(AttemptLimitsTest, AnAttackerOnOtherAddressesNeverLocksTheOwnerOut) {
  struct Case {
    std::string_view name;
    // Runs the attack from the attacker's addresses, checking what they were told.
    std::function<void(const BackendProcess&)> attack;
    // The owner's try, and what must hold after it.
    std::function<void(const BackendProcess&)> owner;
  };
  const Case cases[] = {
      {"thirty wrong passwords, then the right one from the owner's address",
       [](const BackendProcess& server) {
         for (int i = 0; i < 30; ++i) {
           auto wrong = server.post_from("127.0.1.1", "auth_login", sign_in("wrong1234", server.captcha_pass()));
           ASSERT_EQ(wrong.status, 422) << "attempt " << i << ": " << wrong.raw;
         }
         // The address that made the guesses is held back for the rest of the window.
         expect_wait(server.post_from("127.0.1.1", "auth_login", sign_in("wrong1234", server.captcha_pass())), 15);
         // A fresh address is heard once, with a captcha pass, and is then held back too.
         EXPECT_EQ(server.post_from("127.0.1.2", "auth_login", sign_in("wrong1234")).status, 428);
         EXPECT_EQ(server.post_from("127.0.1.2", "auth_login", sign_in("wrong1234", server.captcha_pass())).status,
                   422);
         expect_wait(server.post_from("127.0.1.2", "auth_login", sign_in("wrong1234", server.captcha_pass())), 15);
       },
       [](const BackendProcess& server) {
         auto without = server.post_from("127.0.2.1", "auth_login", sign_in("secret123"));
         EXPECT_EQ(without.status, 428) << without.raw;
         EXPECT_EQ(without.body["captcha_required"], true);
         auto with = server.post_from("127.0.2.1", "auth_login", sign_in("secret123", server.captcha_pass()));
         EXPECT_EQ(with.status, 200) << with.raw;
         // Mistyped once from another address while the guesses count, the owner is held
         // back there too, until the mailed reset link shows it is them.
         EXPECT_EQ(server.post_from("127.0.2.2", "auth_login", sign_in("secret124", server.captcha_pass())).status,
                   422);
         expect_wait(server.post_from("127.0.2.2", "auth_login", sign_in("secret123", server.captcha_pass())), 15);
         auto q = query_of(server.last_link(kOwner, "reset-password"));
         ASSERT_EQ(server.post_from("127.0.2.2", "auth_reset_password", reset(q["token"])).status, 200);
         auto after = server.post_from("127.0.2.2", "auth_login", sign_in("newpass123", server.captcha_pass()));
         EXPECT_EQ(after.status, 200) << after.raw;
       }},
      {"six reset mails asked for from fresh addresses, then the owner's",
       [](const BackendProcess& server) {
         for (int i = 1; i <= 6; ++i) {
           auto asked = server.post_from("127.0.1." + std::to_string(i), "auth_forgot_password",
                                         {{"email", kOwner}, {"turnstile_token", server.captcha_pass()}});
           ASSERT_EQ(asked.status, 200) << "address " << i << ": " << asked.raw;
         }
         // An address that has asked already is not served past the cap.
         expect_wait(server.post_from("127.0.1.1", "auth_forgot_password",
                                      {{"email", kOwner}, {"turnstile_token", server.captcha_pass()}}),
                     10);
       },
       [](const BackendProcess& server) {
         auto before = server.mails(kOwner, "reset-password").size();
         auto asked = server.post_from("127.0.2.1", "auth_forgot_password",
                                       {{"email", kOwner}, {"turnstile_token", server.captcha_pass()}});
         EXPECT_EQ(asked.status, 200) << asked.raw;
         EXPECT_EQ(server.mails(kOwner, "reset-password").size(), before + 1);
         auto q = query_of(server.last_link(kOwner, "reset-password"));
         EXPECT_EQ(server.post_from("127.0.2.1", "auth_reset_password", reset(q["token"])).status, 200);
       }},
      {"ten made-up reset links, then the genuine one from the same address",
       [](const BackendProcess& server) {
         for (int i = 0; i < 10; ++i) {
           auto bogus = server.post_from("127.0.1.1", "auth_reset_password", reset(std::string(64, 'f')));
           ASSERT_EQ(bogus.status, 422) << "attempt " << i << ": " << bogus.raw;
         }
         expect_wait(server.post_from("127.0.1.1", "auth_reset_password", reset(std::string(64, 'f'))), 10);
       },
       [](const BackendProcess& server) {
         // The genuine link, asked for beforehand, opened behind the attacker's address (one shared NAT).
         auto q = query_of(server.last_link(kOwner, "reset-password"));
         auto done = server.post_from("127.0.1.1", "auth_reset_password", reset(q["token"]));
         EXPECT_EQ(done.status, 200) << done.raw;
         EXPECT_EQ(done.body["message"], "Your password has been reset. You can sign in with it now.");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendProcess server;
    server.make_user("Ada", kOwner, "secret123");
    ASSERT_EQ(
        server.post("auth_forgot_password", {{"email", kOwner}, {"turnstile_token", server.captcha_pass()}}).status,
        200);
    c.attack(server);
    c.owner(server);
  }
}

}  // namespace
}  // namespace velmora::backend::testing
