// The action API's outer shape: envelope, failures, the action table, body
// problems, 401 discipline and CORS, against the real server.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "actions/catalogue.h"
#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// Each test starts its own BackendProcess, sends it HTTP requests and compares status, headers and
// JSON, so no rows or sessions carry over between tests. Successful actions answer with `data` and
// sometimes `message`; failures answer with `code` and `message`, joined by `errors` when fields
// are refused. Where a session is needed, make_user supplies the token that later posts carry.
// Effects that a reply can't show are read from the database through server.sql. Most replies are
// compared as whole JSON values, so an extra or missing member fails the test too.
TEST(EnvelopeTest, SuccessCarriesDataAndNoMessageUnlessOneIsMeant) {
  BackendProcess server;
  auto health = server.post("system_health");
  ASSERT_EQ(health.status, 200);
  EXPECT_EQ(health.headers["content-type"], "application/json");
  EXPECT_FALSE(health.body.contains("message"));
  EXPECT_EQ(health.body["data"]["database"], "ok");
  EXPECT_EQ(health.body["data"]["version"], "1.0.0");
  // regex_match needs the whole text to fit: "2024-01-02T03:04:05Z" passes, while fractional
  // seconds or an offset such as +00:00 fail. The temporary string is fine here because no match
  // results are kept that would point into it.
  EXPECT_TRUE(std::regex_match(health.body["data"]["server_time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));

  auto user = server.make_user("Ada", "ada@example.com");
  auto logout = server.post("auth_logout", {}, user.token);
  ASSERT_EQ(logout.status, 200);
  // The whole body is compared, so `data` has to be present as null; leaving it out would fail.
  EXPECT_EQ(logout.body, nlohmann::json({{"data", nullptr}, {"message", "You are signed out."}}));
}

// Two kinds of bad body are kept apart. Text that does not parse is bad_json, while text that
// parses to something other than an object is bad_body. So `null`, which is valid JSON, belongs to
// the second kind.
TEST(EnvelopeTest, BodyProblemsAreAnswered400WithAClearMessage) {
  struct Case {
    std::string_view name, body;
    int status;
    std::string_view code, message;
  };
  const Case cases[] = {
      {"truncated JSON", "{\"email\":", 400, "bad_json", "The request body is not valid JSON."},
      {"not JSON at all", "email=a", 400, "bad_json", "The request body is not valid JSON."},
      {"an array", "[1,2]", 400, "bad_body", "The request body must be a JSON object."},
      {"a string", "\"hello\"", 400, "bad_body", "The request body must be a JSON object."},
      {"null", "null", 400, "bad_body", "The request body must be a JSON object."},
  };
  BackendProcess server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is sent exactly as written through post_raw, because a truncated body can't be
    // expressed as a JSON value.
    auto reply = server.post_raw("/api/auth_login", std::string(c.body), "application/json");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, nlohmann::json({{"code", c.code}, {"message", c.message}}));
  }
}

// One request breaks several fields at once to show that validation gathers the errors of all of
// them instead of stopping at the first. The captcha token is a passing one, so the refusal comes
// from the field types.
TEST(EnvelopeTest, WrongFieldTypesAre422WithEveryFieldAndWriteNothing) {
  BackendProcess server;
  auto reply = server.post("auth_register", {{"name", 5},
                                             {"email", nlohmann::json::array()},
                                             {"password", true},
                                             {"password_confirmation", nullptr},
                                             {"website", 1},
                                             {"turnstile_token", server.captcha_pass()}});
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.body["code"], "validation_failed");
  // The top message is the one for `name`. In sorted key order `email` would come first, so taking
  // the first key of the sorted errors object would give the wrong text here.
  EXPECT_EQ(reply.body["message"], "The name field must be text.");
  // Each field maps to a list of messages: the inner braces around one string build a one-element
  // array. A null counts as absent, which is why password_confirmation is reported as required and
  // not as having to be text.
  EXPECT_EQ(reply.body["errors"],
            nlohmann::json({{"name", {"The name field must be text."}},
                            {"email", {"The email field must be text."}},
                            {"password", {"The password field must be text."}},
                            {"password_confirmation", {"The password confirmation field is required."}},
                            {"website", {"The website field must be text."}}}));
  // This check and the mail check after it must run before make_user below, which puts a user of
  // its own on this server. The query result is text, hence "0" in quotes.
  EXPECT_EQ(server.sql("SELECT count(*) FROM users"), "0");
  EXPECT_TRUE(server.mails("", "verify-email").empty());

  auto user = server.make_user("Ada", "ada@example.com");
  // The string "7" is not converted to the number 7, so the id is refused even though it consists
  // of digits. The valid name sent with it must not be stored either, which the count below
  // confirms.
  auto bad_id = server.post("workspace_store", {{"id", "7"}, {"name", "Renamed"}}, user.token);
  EXPECT_EQ(bad_id.status, 422);
  EXPECT_EQ(bad_id.body["errors"], nlohmann::json({{"id", {"The id field must be a positive integer."}}}));
  EXPECT_EQ(server.sql("SELECT count(*) FROM workspaces WHERE name = 'Renamed'"), "0");
}

TEST(EnvelopeTest, TheTableHoldsTheClientsActionsAndUnbuiltOnesAnswer404) {
  // Adding or removing an action means changing this list, the count below and the catalogue
  // together. The set drops repeats silently, so a name pasted over another one shows up as a size
  // below 68.
  const std::set<std::string> client_actions = {"auth_login",
                                                "auth_me",
                                                "auth_logout",
                                                "auth_register",
                                                "auth_verify_email",
                                                "auth_resend_verification",
                                                "auth_forgot_password",
                                                "auth_reset_password",
                                                "workspace_list",
                                                "workspace_data",
                                                "workspace_store",
                                                "workspace_delete",
                                                "workspace_member_role",
                                                "workspace_member_remove",
                                                "workspace_member_leave",
                                                "workspace_member_transfer",
                                                "workspace_invite_store",
                                                "workspace_invite_revoke",
                                                "workspace_invite_data",
                                                "workspace_invite_accept",
                                                "collection_list",
                                                "collection_store",
                                                "collection_data",
                                                "collection_delete",
                                                "collection_duplicate",
                                                "collection_item_data",
                                                "collection_item_store",
                                                "collection_item_move",
                                                "collection_item_delete",
                                                "collection_item_duplicate",
                                                "environment_list",
                                                "environment_data",
                                                "environment_store",
                                                "environment_delete",
                                                "environment_duplicate",
                                                "environment_select",
                                                "environment_current_store",
                                                "environment_resolved",
                                                "history_list",
                                                "history_data",
                                                "history_clear",
                                                "request_oauth2_token",
                                                "example_store",
                                                "example_delete",
                                                "request_prepare",
                                                "request_send",
                                                "request_history_store",
                                                "request_usage",
                                                "environment_script_values",
                                                "import_store",
                                                "export_collection",
                                                "export_workspace",
                                                "collection_fork",
                                                "collection_pull_data",
                                                "collection_pull",
                                                "mock_data",
                                                "mock_store",
                                                "mock_delete",
                                                "docs_data",
                                                "docs_public",
                                                "docs_publish",
                                                "docs_unpublish",
                                                "admin_stats",
                                                "admin_user_list",
                                                "admin_user_status",
                                                "admin_site_data",
                                                "admin_contact_handled",
                                                "system_health"};
  // Every action the client knows runs here.
  ASSERT_EQ(client_actions.size(), 68u);

  // Comparing as sets ignores the catalogue's order but works in both directions: an action
  // missing from the catalogue fails, and so does one that the client list lacks.
  std::set<std::string> table;
  for (const auto& entry : all_actions()) table.insert(std::string(entry.name));
  EXPECT_EQ(table, client_actions);

  BackendProcess server;
  auto user = server.make_user("Ada", "ada@example.com");
  // The loop only asks whether the name is known. Empty parameters may well be refused by an
  // action, and the set's sorted order runs auth_logout before many others, so no particular
  // status is expected.
  for (const auto& name : client_actions) {
    SCOPED_TRACE(name);
    auto reply = server.post(name, nlohmann::json::object(), user.token);
    // A successful reply has no `code`, so value() yields the empty default and the check passes.
    EXPECT_NE(reply.body.value("code", ""), "unknown_action");
  }
  // A made-up name shows what the loop above rules out: status 404 together with the
  // unknown_action code.
  auto unknown = server.post("workspace_explode", {}, user.token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, nlohmann::json({{"code", "unknown_action"}, {"message", "There is no such action."}}));
}

// Covers both sides of the rule: which tokens lead to 401, and which refusals must keep another
// status so that a client does not take them for a lost session.
TEST(EnvelopeTest, Only401ForAMissingOrBadToken) {
  BackendProcess server;
  auto user = server.make_user("Ada", "ada@example.com");
  struct Case {
    std::string_view name;
    std::string authorization;
  };
  // An empty authorization means that no header is sent. The Basic case carries Ada's working
  // token, so it is the scheme alone that gets it refused.
  const Case refused[] = {
      {"no header", ""},
      {"unknown token", "Bearer 0123456789abcdef"},
      {"another scheme", "Basic " + user.token},
      {"scheme only", "Bearer "},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> headers;
    if (!c.authorization.empty()) headers["Authorization"] = c.authorization;
    // post_raw takes the Authorization header whole, which allows schemes and malformed values
    // that passing a bare token to post would not.
    auto reply = server.post_raw("/api/auth_me", "{}", "application/json", headers);
    EXPECT_EQ(reply.status, 401);
    // The same body is expected in each case, so the reply does not tell which thing was wrong
    // with the header.
    EXPECT_EQ(reply.body, nlohmann::json({{"code", "unauthenticated"}, {"message", "Please sign in to continue."}}));
  }

  // The scheme's letter case does not matter.
  auto lower = server.post_raw("/api/auth_me", "{}", "application/json", {{"Authorization", "bearer " + user.token}});
  EXPECT_EQ(lower.status, 200);

  // A public action ignores a bad token instead of ending the session.
  EXPECT_EQ(server.post("system_health", {}, "not-a-token").status, 200);

  // Refusals that are not about the token are never 401.
  auto other = server.make_user("Bob", "bob@example.com");
  // Bob is signed in but the team was made by Ada. He gets 404, the answer for something that does
  // not exist, and neither 401 nor 403.
  auto team = make_team(server, user, "Team");
  EXPECT_EQ(server.post("workspace_delete", {{"id", team}}, other.token).status, 404);

  // An expired session is a bad token.
  server.sql("UPDATE sessions SET expires_at = 1 WHERE user_id = " + std::to_string(user.id));
  // The update touches all of Ada's sessions, so this has to stay the last step that uses her
  // token. The same token was accepted for auth_me further up, which leaves the expiry as the
  // cause.
  EXPECT_EQ(server.post("auth_me", {}, user.token).status, 401);
}

// Sends preflights for a range of origins and headers, then ordinary posts, because a browser
// looks for the allow-origin header on the real reply as well.
TEST(EnvelopeTest, CorsAllowsExactlyTheConfiguredOrigins) {
  struct Case {
    std::string_view name, origin, request_headers;
    int status;
    bool allowed;
  };
  // Origins are matched as exact text: the port counts, and one trailing slash is enough for a
  // refusal. Requested header names match in any letter case, with or without a space after the
  // comma. One name outside the list refuses the whole preflight, even from an allowed origin.
  const Case cases[] = {
      {"desktop scheme", "velmora://localhost", "authorization, content-type, x-socket-id", 204, true},
      {"browser copy on localhost", "http://localhost:4200", "Authorization,X-Socket-ID,Accept", 204, true},
      {"browser copy on 127.0.0.1", "http://127.0.0.1:4200", "content-type", 204, true},
      {"another origin", "http://evil.example", "authorization", 403, false},
      {"a look-alike with a path", "http://localhost:4200/", "authorization", 403, false},
      {"another port", "http://localhost:4201", "authorization", 403, false},
      {"a header outside the list", "http://localhost:4200", "authorization, x-custom", 403, false},
  };
  BackendProcess server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.options("/api/auth_me", {{"Origin", std::string(c.origin)},
                                                 {"Access-Control-Request-Method", "POST"},
                                                 {"Access-Control-Request-Headers", std::string(c.request_headers)}});
    EXPECT_EQ(reply.status, c.status);
    if (c.allowed) {
      // The reply names the one origin that asked, not "*" or the list of configured origins.
      EXPECT_EQ(reply.headers["access-control-allow-origin"], c.origin);
      EXPECT_EQ(reply.headers["access-control-allow-headers"], "Authorization, Content-Type, Accept, X-Socket-ID");
      EXPECT_EQ(reply.headers["access-control-allow-methods"], "POST, GET, OPTIONS");
    } else {
      // Without this header a browser keeps the reply from the calling page. Counting tells an
      // absent header from one that is present but empty.
      EXPECT_EQ(reply.headers.count("access-control-allow-origin"), 0u);
    }
  }

  auto allowed = server.post_raw("/api/system_health", "{}", "application/json", {{"Origin", "http://localhost:4200"}});
  EXPECT_EQ(allowed.headers["access-control-allow-origin"], "http://localhost:4200");
  // The allow-origin value depends on who asks, so Vary tells caches not to reuse one origin's
  // reply for another.
  EXPECT_EQ(allowed.headers["vary"], "Origin");
  auto other = server.post_raw("/api/system_health", "{}", "application/json", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(other.headers.count("access-control-allow-origin"), 0u);
}

TEST(EnvelopeTest, AllowedOriginFlagsReplaceTheDefaults) {
  BackendProcess server({"--allowed-origin", "http://127.0.0.1:5555"});
  // No Access-Control-Request-Headers is sent, so the 204 below also shows that a preflight may
  // leave it out.
  auto preflight = [&](const std::string& origin) {
    return server.options("/api/auth_me", {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}}).status;
  };
  EXPECT_EQ(preflight("http://127.0.0.1:5555"), 204);
  EXPECT_EQ(preflight("http://localhost:4200"), 403);
}

TEST(EnvelopeTest, ServesTheCaptchaScriptAndTheSitePages) {
  BackendProcess server;
  // The query string must not keep the path from being found.
  auto script = server.get("/captcha/api.js?render=explicit");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.headers["content-type"], "text/javascript");
  // A piece of the script's text is searched for, so the rest of it can change without breaking
  // the test.
  EXPECT_NE(script.raw.find("window.turnstile = {"), std::string::npos);

  struct Case {
    std::string_view path, heading;
  };
  const Case pages[] = {
      {"/terms", "<h1>Terms of service</h1>"}, {"/privacy", "<h1>Privacy policy</h1>"}, {"/help", "<h1>Help</h1>"}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.path);
    // No token is passed, so these pages have to open for visitors who are not signed in.
    auto page = server.get(std::string(c.path));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_NE(page.raw.find(c.heading), std::string::npos);
  }
}

TEST(EnvelopeTest, AnOversizedBodyIsRefusedWithTheEnvelope) {
  BackendProcess server;
  // 2 * 1024 * 1024 is 2,097,152 spaces, with no JSON value among them. The answer is still about
  // the size and not about the content, so raising the body limit to this length or beyond would
  // break the test.
  auto reply = server.post_raw("/api/auth_login", std::string(2 * 1024 * 1024, ' '), "application/json");
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, nlohmann::json({{"code", "payload_too_large"}, {"message", "The request body is too large."}}));
}

}  // namespace
}  // namespace velmora::backend::testing
