// Account flows against the real server: registration with the captcha, the
// verification mail and link, resending, the forgotten-password mail and reset.
#include <gtest/gtest.h>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// Builds a sign-up body that the server accepts as it stands. It asks the server for a new captcha
// pass on every call, because a pass is good for one sign-up only.
nlohmann::json registration(const BackendProcess& server, nlohmann::json overrides = nlohmann::json::object()) {
  nlohmann::json body = {{"name", "Ada Lovelace"},  {"email", "ada@example.com"},
                         {"password", "secret123"}, {"password_confirmation", "secret123"},
                         {"website", ""},           {"turnstile_token", server.captcha_pass()}};
  // The overrides go in last and replace whole fields, so a test names just what differs:
  // {"turnstile_token", ""} takes the place of the pass drawn above.
  body.update(overrides);
  return body;
}

// Turns a mailed verification link into the body of auth_verify_email. The link also carries the
// email address, which is left out here because the action is called with these four fields alone.
nlohmann::json link_fields(const std::string& link) {
  auto q = query_of(link);
  return {{"id", q["id"]}, {"hash", q["hash"]}, {"expires", q["expires"]}, {"signature", q["signature"]}};
}

// Follows one account from sign-up to sign-out, with each step using what the one before it left
// behind. The address is typed with spaces and capitals, and the later steps use the trimmed
// lower-case form, which is how the server must have kept it.
TEST(AccountsTest, RegisterVerifySignInMeAndSignOut) {
  BackendProcess server;
  auto registered = server.post("auth_register", registration(server, {{"email", "  Ada@Example.COM "}}));
  ASSERT_EQ(registered.status, 200) << registered.raw;
  EXPECT_EQ(registered.body["message"], "We sent a verification link to ada@example.com.");

  // Not verified yet: refused, but only once the password is right.
  auto wrong = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "nope12345"}});
  EXPECT_EQ(wrong.status, 422);
  EXPECT_EQ(wrong.body["code"], "invalid_credentials");
  auto unverified = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "secret123"}});
  EXPECT_EQ(unverified.status, 403);
  EXPECT_EQ(unverified.body["code"], "email_unverified");
  EXPECT_EQ(unverified.body["message"], "Please verify your email address before signing in.");

  auto mails = server.mails("ada@example.com", "verify-email");
  // Stops the test when the count is wrong, since the next line reads mails[0].
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Subject: Verify your email address\n"), std::string::npos);
  auto link = server.last_link("ada@example.com", "verify-email");
  // rfind with position 0 can match only at the very start, so this is a "starts with" check; the
  // id that follows differs between accounts.
  EXPECT_EQ(link.rfind("http://localhost:4200/verify-email?id=", 0), 0u) << link;
  EXPECT_EQ(query_of(link)["email"], "ada@example.com");

  auto verified = server.post("auth_verify_email", link_fields(link));
  ASSERT_EQ(verified.status, 200) << verified.raw;
  EXPECT_EQ(verified.body["message"], "Your email address is verified. You can sign in now.");
  // Opening the same link twice is no error: the second call still answers 200, only with other
  // words.
  auto again = server.post("auth_verify_email", link_fields(link));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["message"], "Your email address is already verified. You can sign in.");

  auto login = server.post("auth_login", {{"email", "ada@example.com"}, {"password", "secret123"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  std::string token = login.body["data"]["token"];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(login.body["data"]["user"]["name"], "Ada Lovelace");
  EXPECT_EQ(login.body["data"]["user"]["email"], "ada@example.com");
  EXPECT_EQ(login.body["data"]["user"]["is_super_admin"], false);
  // Only the token's digest is stored.
  EXPECT_EQ(server.sql("SELECT count(*) FROM sessions WHERE token_hash = '" + token + "'"), "0");

  auto me = server.post("auth_me", {}, token);
  ASSERT_EQ(me.status, 200);
  // Compares the whole user object, so a field that appears in only one of the two answers fails
  // here.
  EXPECT_EQ(me.body["data"], login.body["data"]["user"]);

  EXPECT_EQ(server.post("auth_logout", {}, token).status, 200);
  // The same token is refused after signing out, so the session has ended on the server and is not
  // merely forgotten by the client.
  EXPECT_EQ(server.post("auth_me", {}, token).status, 401);

  // The new account comes with its personal workspace.
  EXPECT_EQ(server.sql("SELECT type || ':' || name FROM workspaces"), "personal:Personal");
}

// Sends sign-ups that break one rule at a time and checks that the answer names the field at
// fault. Where the password itself is tested, the confirmation changes with it, so that a mismatch
// cannot be the reason.
TEST(AccountsTest, RegistrationRefusalsNameTheirFields) {
  struct Case {
    std::string_view name;
    nlohmann::json overrides;
    std::string field, message;
  };
  // The values sit close to the limits: 101 letters is one over the 100 allowed for a name,
  // "abc1234" has letters and digits but only seven characters, and "abcdefgh" has eight
  // characters but no digit. The long address has 192 characters, 180 before the "@example.com".
  const Case cases[] = {
      {"blank name", {{"name", "   "}}, "name", "Enter your name (at most 100 characters)."},
      {"long name", {{"name", std::string(101, 'a')}}, "name", "Enter your name (at most 100 characters)."},
      {"no at sign", {{"email", "ada.example.com"}}, "email", "Enter a valid email address."},
      {"long address", {{"email", std::string(180, 'a') + "@example.com"}}, "email", "Enter a valid email address."},
      {"no digit",
       {{"password", "abcdefgh"}, {"password_confirmation", "abcdefgh"}},
       "password",
       "Use at least 8 characters with letters and numbers."},
      {"seven characters",
       {{"password", "abc1234"}, {"password_confirmation", "abc1234"}},
       "password",
       "Use at least 8 characters with letters and numbers."},
      {"mismatch", {{"password_confirmation", "secret124"}}, "password_confirmation", "Passwords do not match."},
      {"no captcha", {{"turnstile_token", ""}}, "turnstile_token", "Please complete the human check first."},
      {"made-up captcha",
       {{"turnstile_token", "abc"}},
       "turnstile_token",
       "The human check has expired. Please try again."},
  };
  // One server takes all the cases, so the count of users at the end covers every refusal at once.
  BackendProcess server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("auth_register", registration(server, c.overrides));
    EXPECT_EQ(reply.status, 422) << reply.raw;
    EXPECT_EQ(reply.body["message"], c.message);
    // The whole errors object is compared, so a second field reported beside the expected one also
    // fails. The inner braces make the list of messages, here with one entry.
    EXPECT_EQ(reply.body["errors"], nlohmann::json({{c.field, {c.message}}}));
  }
  // The website field is empty in a normal sign-up. Filling it gets a general refusal whose
  // message does not say which field caused it.
  auto trap = server.post("auth_register", registration(server, {{"website", "http://spam.example"}}));
  EXPECT_EQ(trap.status, 422);
  EXPECT_EQ(trap.body["message"], "We could not create your account.");
  EXPECT_EQ(server.sql("SELECT count(*) FROM users"), "0");
}

// A sign-up tells nobody whether the address has an account: both answers are the
// same, and the mail goes to the address, where only its owner reads which it was.
TEST(AccountsTest, SigningUpWithATakenAddressAnswersAsANewOneAndMailsItsOwner) {
  BackendProcess server;
  // This account is verified and signed in, with one verification mail already sent; the counts
  // further down build on that.
  auto ada = server.make_user("Ada Lovelace", "ada@example.com", "secret123");
  // Joins the columns into one string so that a single comparison covers them all. In SQL, ||
  // gives NULL as soon as one part is NULL, so the string exists only because the account is
  // verified.
  const std::string account_row =
      "SELECT name || '|' || password_hash || '|' || email_verified_at || '|' || "
      "created_at FROM users WHERE email = 'ada@example.com'";
  // Taken before the sign-ups below, to be compared with the same query after them.
  const auto stored = server.sql(account_row);
  struct Case {
    std::string_view name;
    std::string email;
    nlohmann::json want;
  };
  const Case cases[] = {
      {"a new address",
       "grace@example.com",
       {{"data", {{"email", "grace@example.com"}}}, {"message", "We sent a verification link to grace@example.com."}}},
      {"a taken address in other letters",
       "  ADA@Example.com ",
       {{"data", {{"email", "ada@example.com"}}}, {"message", "We sent a verification link to ada@example.com."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Name and password differ from Ada's, so if the sign-up overwrote her account it would show
    // in the stored row and in the sign-ins at the end.
    auto reply = server.post("auth_register", registration(server, {{"name", "Mallory"},
                                                                    {"email", c.email},
                                                                    {"password", "other1234"},
                                                                    {"password_confirmation", "other1234"}}));
    EXPECT_EQ(reply.status, 200);
    // The full body is compared: the two answers may differ in nothing but the address, which
    // comes back trimmed and in lower case.
    EXPECT_EQ(reply.body, c.want);
  }

  // The new address got its verification link; the owner of the taken one a notice.
  EXPECT_EQ(server.mails("grace@example.com", "verify-email").size(), 1u);
  EXPECT_EQ(server.mails("ada@example.com", "verify-email").size(), 1u);  // the one from signing up herself
  auto notices = server.mails("ada@example.com", "account-exists");
  ASSERT_EQ(notices.size(), 1u);
  const auto& notice = notices[0];
  EXPECT_NE(notice.find("Subject: Someone tried to sign up with your address\n"), std::string::npos) << notice;
  // The text of the mail starts after the first blank line, and the 2 skips both newline
  // characters. The greeting uses the stored name, not the "Mallory" typed into the form, and the
  // "@" in the link is written as %40.
  EXPECT_EQ(notice.substr(notice.find("\n\n") + 2),
            "Hi Ada Lovelace,\n\n"
            "Someone tried to create a Velmora account with this email address, which already has one. "
            "If it was you, sign in:\n\n"
            "http://localhost:4200/login?email=ada%40example.com\n\n"
            "If you forgot your password, ask for a link to set a new one:\n\n"
            "http://localhost:4200/forgot-password\n\n"
            "If it was not you, you can ignore this message; nothing about your account has changed.\n");

  // The stored account is as it was: same name, password, verification, one row.
  EXPECT_EQ(server.sql(account_row), stored);
  // Ada and the new address; the second sign-up added no row.
  EXPECT_EQ(server.sql("SELECT count(*) FROM users"), "2");
  EXPECT_EQ(server.sql("SELECT count(*) FROM workspaces WHERE owner_id = " + std::to_string(ada.id)), "1");
  // The session from before the attempt still works, the old password still signs in, and the
  // password typed in the attempt does not.
  EXPECT_EQ(server.post("auth_me", {}, ada.token).status, 200);
  EXPECT_EQ(server.post("auth_login", {{"email", "ada@example.com"}, {"password", "secret123"}}).status, 200);
  EXPECT_EQ(server.post("auth_login", {{"email", "ada@example.com"}, {"password", "other1234"}}).status, 422);
}

// Tries a pass a second time and then one whose time has run out. Both sign-ups use a new address
// and are otherwise valid, so the pass is the only reason left for a refusal.
TEST(AccountsTest, ACaptchaPassWorksOnceAndOnlyWhileFresh) {
  BackendProcess server;
  auto body = registration(server);
  ASSERT_EQ(server.post("auth_register", body).status, 200);
  // Only the address changes; the body still holds the pass that the first sign-up used up.
  body["email"] = "bob@example.com";
  auto reused = server.post("auth_register", body);
  EXPECT_EQ(reused.status, 422);
  EXPECT_EQ(reused.body["errors"]["turnstile_token"][0], "The human check has expired. Please try again.");

  auto stale = server.captcha_pass();
  // Moves the expiry to one second after the start of 1970, which spares the test from waiting for
  // the pass to run out.
  server.sql("UPDATE captcha_tokens SET expires_at = 1");
  auto expired =
      server.post("auth_register", registration(server, {{"email", "cy@example.com"}, {"turnstile_token", stale}}));
  EXPECT_EQ(expired.status, 422);
  // Only the first sign-up created an account.
  EXPECT_EQ(server.sql("SELECT count(*) FROM users"), "1");
}

// Takes a genuine link and changes one of its fields at a time. Each change must make the link
// invalid, with the same code and message whichever field it was.
TEST(AccountsTest, VerificationLinksThatWereChangedOrRanOutAreRefused) {
  BackendProcess server;
  server.register_user("Ada", "ada@example.com", "secret123");
  auto fields = link_fields(server.last_link("ada@example.com", "verify-email"));
  struct Case {
    std::string_view name;
    std::string field, value;
  };
  // The changed expiry lies far in the future, so that link cannot be refused for being too old;
  // it is refused because the value is not the one that was mailed.
  const Case cases[] = {
      {"another user id", "id", "99"},
      {"another token", "hash", std::string(64, 'a')},
      {"a later expiry", "expires", "99999999999"},
      {"a forged signature", "signature", std::string(64, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so a change does not carry over into the next case and hide what that case
    // tests.
    auto changed = fields;
    changed[c.field] = c.value;
    auto reply = server.post("auth_verify_email", changed);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.body["code"], "invalid_link");
    EXPECT_EQ(reply.body["message"], "This verification link is not valid. Request a new one below.");
  }
  // The account is still unverified after all four attempts.
  EXPECT_EQ(server.sql("SELECT count(*) FROM users WHERE email_verified_at IS NOT NULL"), "0");
}

TEST(AccountsTest, ResendAndForgotAnswerAlikeForEveryAddress) {
  BackendProcess server;
  // Signs up without opening the link, so the account still needs verifying and the resend below
  // has something to send.
  server.register_user("Ada", "ada@example.com", "secret123");
  for (const auto& email : {"ada@example.com", "nobody@example.com"}) {
    SCOPED_TRACE(email);
    // Each request brings its own captcha pass, since one pass could not serve both.
    auto resend =
        server.post("auth_resend_verification", {{"email", email}, {"turnstile_token", server.captcha_pass()}});
    EXPECT_EQ(resend.status, 200);
    // The same full body is expected for the known and the unknown address, so the answer does not
    // reveal which one has an account. The difference shows only in the mails counted below.
    EXPECT_EQ(resend.body, nlohmann::json({{"data", nullptr},
                                           {"message",
                                            "If that address belongs to an account that still needs "
                                            "verifying, a new link is on its way."}}));
    auto forgot = server.post("auth_forgot_password", {{"email", email}, {"turnstile_token", server.captcha_pass()}});
    EXPECT_EQ(forgot.status, 200);
    EXPECT_EQ(forgot.body, nlohmann::json({{"data", nullptr},
                                           {"message",
                                            "If an account uses that address, a link to set a new "
                                            "password is on its way."}}));
  }
  // One mail from the sign-up and one from the resend. The reset mail is sent even though the
  // address was never verified.
  EXPECT_EQ(server.mails("ada@example.com", "verify-email").size(), 2u);
  EXPECT_EQ(server.mails("ada@example.com", "reset-password").size(), 1u);
  EXPECT_TRUE(server.mails("nobody@example.com", "verify-email").empty());
  EXPECT_TRUE(server.mails("nobody@example.com", "reset-password").empty());

  // Here the captcha field is missing altogether, and the answer is the one an empty field gets at
  // sign-up. An address with an account gets no exception.
  auto no_captcha = server.post("auth_forgot_password", {{"email", "ada@example.com"}});
  EXPECT_EQ(no_captcha.status, 422);
  EXPECT_EQ(no_captcha.body["errors"],
            nlohmann::json({{"turnstile_token", {"Please complete the human check first."}}}));
}

// Resets a password through the mailed link, after two refused attempts that must leave the link
// usable, and then checks what became of the link, the old session and both passwords.
TEST(AccountsTest, ForgotThenResetSetsTheNewPasswordAndEndsOldSessions) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com", "secret123");
  ASSERT_EQ(
      server.post("auth_forgot_password", {{"email", "ada@example.com"}, {"turnstile_token", server.captcha_pass()}})
          .status,
      200);
  auto link = server.last_link("ada@example.com", "reset-password");
  EXPECT_EQ(link.rfind("http://localhost:4200/reset-password?token=", 0), 0u) << link;
  auto q = query_of(link);
  EXPECT_EQ(q["email"], "ada@example.com");

  auto reset = [&](const std::string& token, const std::string& password, const std::string& confirmation) {
    return server.post(
        "auth_reset_password",
        {{"email", q["email"]}, {"token", token}, {"password", password}, {"password_confirmation", confirmation}});
  };
  // Comes first and uses the real token: a password that is refused must not use the token up,
  // because the successful reset further down needs it.
  auto weak = reset(q["token"], "short1", "short1");
  EXPECT_EQ(weak.status, 422);
  EXPECT_EQ(weak.body["errors"]["password"][0], "Use at least 8 characters with letters and numbers.");
  // The password is acceptable here, so the made-up token alone causes the refusal.
  auto forged = reset(std::string(64, 'f'), "newpass123", "newpass123");
  EXPECT_EQ(forged.status, 422);
  EXPECT_EQ(forged.body["message"], "This reset link is not valid or has expired.");

  auto done = reset(q["token"], "newpass123", "newpass123");
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["message"], "Your password has been reset. You can sign in with it now.");
  // The token works once. The new password would pass the rules, so the refusal comes from the
  // token.
  EXPECT_EQ(reset(q["token"], "other1234", "other1234").status, 422);

  // This session was opened before the reset, which has ended it. After that only the new password
  // signs in.
  EXPECT_EQ(server.post("auth_me", {}, ada.token).status, 401);
  EXPECT_EQ(server.post("auth_login", {{"email", "ada@example.com"}, {"password", "secret123"}}).status, 422);
  EXPECT_EQ(server.post("auth_login", {{"email", "ada@example.com"}, {"password", "newpass123"}}).status, 200);
}

TEST(AccountsTest, AnExpiredResetLinkIsRefused) {
  BackendProcess server;
  server.make_user("Ada", "ada@example.com", "secret123");
  server.post("auth_forgot_password", {{"email", "ada@example.com"}, {"turnstile_token", server.captcha_pass()}});
  auto q = query_of(server.last_link("ada@example.com", "reset-password"));
  // Ages the stored reset instead of removing it, so the token is still the right one and only its
  // time has passed.
  server.sql("UPDATE password_resets SET expires_at = 1");
  auto reply = server.post("auth_reset_password", {{"email", "ada@example.com"},
                                                   {"token", q["token"]},
                                                   {"password", "newpass123"},
                                                   {"password_confirmation", "newpass123"}});
  EXPECT_EQ(reply.status, 422);
  // The same message as for a made-up token, so the answer does not tell whether the link ever
  // existed.
  EXPECT_EQ(reply.body["message"], "This reset link is not valid or has expired.");
}

}  // namespace
}  // namespace velmora::backend::testing
