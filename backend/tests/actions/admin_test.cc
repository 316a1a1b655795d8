// The super-administrator's actions, the promote and seed-site steps, and the health
// answer with a failing database, against the real server on a fresh database.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// The code stays -1 when the command could not be started or did not end by a normal exit, so it
// cannot be mistaken for a real exit code, which is never negative.
struct CommandResult {
  int code = -1;
  std::string output;  // stdout and stderr together
};

// Runs the backend executable with a command-line step on the server's data folder.
CommandResult run_step(const BackendProcess& server, const std::string& words) {
  std::string command =
      std::string("'") + VELMORA_BACKEND_PATH + "' " + words + " --data-dir '" + server.data_dir() + "' 2>&1";
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  // A line longer than 511 characters arrives in several pieces, which the loop joins again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  // pclose waits for the command to end and returns a wait status, not the exit code. WEXITSTATUS
  // takes the code out, and is meaningful only when WIFEXITED says the program exited by itself
  // rather than by a signal.
  int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Gives each test its own server with two accounts: root, promoted to super-administrator, and
// plain, without special rights. GoogleTest builds a new fixture object for every test, so nothing
// one test stores reaches another.
class AdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The account must exist before the promote step, which refuses an unknown address. root.token
    // is issued here, before the promotion, and the tests go on using it: the running server
    // honours the new rights without a restart or a new sign-in.
    root = server.make_user("Root", "root@example.com");
    auto promoted = run_step(server, "promote ROOT@example.com");
    // A fatal failure in SetUp skips the test body, which could not work without the rights. The
    // address was given partly in capitals and comes back in lower case.
    ASSERT_EQ(promoted.code, 0) << promoted.output;
    EXPECT_EQ(promoted.output, "root@example.com is a super-administrator.\n");
    plain = server.make_user("Pia", "pia@example.com");
  }

  BackendProcess server;
  TestUser root;
  TestUser plain;
};

// Calls each listed action without a session, as three users who lack the rights, and as the
// super-administrator. Owning a team or being its admin counts for nothing here.
TEST_F(AdminTest, EveryAdminActionChecksSuperAdministratorRights) {
  auto owner = server.make_user("Olga", "olga@example.com");
  auto team = make_team(server, owner, "Team");
  auto workspace_admin = server.make_user("Adam", "adam@example.com");
  add_member(server, owner, team, workspace_admin, "admin");
  // Provides a contact message, without which admin_contact_handled would have nothing to act on.
  ASSERT_EQ(run_step(server, "seed-site").code, 0);
  auto contact = std::stoll(*server.sql("SELECT min(id) FROM contact_messages"));

  struct Case {
    std::string action;
    nlohmann::json body;
  };
  // The bodies are valid and ask for the state that already holds: the user is not blocked and the
  // message is open. Even the calls that succeed therefore leave the data as it was.
  const Case cases[] = {
      {"admin_stats", nlohmann::json::object()},
      {"admin_user_list", {{"search", ""}, {"page", 1}, {"per_page", 20}}},
      {"admin_user_status", {{"user_id", plain.id}, {"is_active", true}}},
      {"admin_site_data", {{"days", 30}}},
      {"admin_contact_handled", {{"contact_id", contact}, {"handled", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // Without a token the answer is 401, not signed in; with a token but no rights it is 403.
    auto none = server.post(c.action, c.body);
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.body["code"], "unauthenticated");
    for (const auto* who : {&plain, &owner, &workspace_admin}) {
      auto refused = server.post(c.action, c.body, who->token);
      EXPECT_EQ(refused.status, 403) << who->name;
      EXPECT_EQ(refused.body["message"], "Only a super-administrator can do this.");
    }
    // The same body succeeds for the super-administrator, which shows that the refusals above were
    // about rights and not about the request.
    EXPECT_EQ(server.post(c.action, c.body, root.token).status, 200);
  }
  // A refused call changed nothing.
  EXPECT_EQ(server.sql("SELECT count(*) FROM users WHERE blocked_at IS NOT NULL"), "0");
}

TEST_F(AdminTest, StatsCountUsersWorkspacesAndInvites) {
  server.register_user("Una", "una@example.com", "secret123");  // not verified
  auto team = make_team(server, plain, "Crew");
  server.post("workspace_invite_store", {{"workspace_id", team}, {"emails", "x@example.com"}, {"role", "viewer"}},
              plain.token);
  // Blocks Una and moves her sign-up to 1970, so that she drops out of today's sign-ups but still
  // counts as a user.
  server.sql("UPDATE users SET blocked_at = 1, created_at = 1 WHERE email = 'una@example.com'");

  auto stats = server.post("admin_stats", {}, root.token);
  ASSERT_EQ(stats.status, 200) << stats.raw;
  // The three users are Root, Pia and Una; the first two are verified and signed up today. Only
  // the team "Crew" counts as a team workspace, not the personal workspaces that come with the
  // accounts.
  EXPECT_EQ(stats.body["data"], nlohmann::json({{"users", 3},
                                                {"verified_users", 2},
                                                {"signups_today", 2},
                                                {"team_workspaces", 1},
                                                {"pending_invites", 1},
                                                {"blocked_users", 1}}));
}

// Checks that search text is matched as typed, although "%", "_" and the backslash can have a
// special meaning in an SQL LIKE pattern, and then checks paging and the fields of a row.
TEST_F(AdminTest, UserListSearchesLiterallyAndPages) {
  server.make_user("Percent 100%", "pct@example.com");
  server.make_user("Under_score", "under@example.com");
  server.make_user("Backslash \\ user", "back@example.com");
  for (int i = 0; i < 45; ++i) {
    // Written straight into the table, which avoids 45 sign-ups. These rows have no verification
    // or login time, which the checks on "bulk0@" rely on.
    server.sql("INSERT INTO users (name, email, password_hash, created_at) VALUES ('Bulk " + std::to_string(i) +
               "', 'bulk" + std::to_string(i) + "@example.org', 'x', 1)");
  }
  auto list = [&](const std::string& search, int page = 1) {
    auto reply = server.post("admin_user_list", {{"search", search}, {"page", page}, {"per_page", 20}}, root.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body["data"];
  };
  auto names = [](const nlohmann::json& data) {
    std::vector<std::string> out;
    for (const auto& row : data["index"]) out.push_back(row["name"]);
    return out;
  };

  struct Case {
    std::string search;
    std::vector<std::string> names;
  };
  // Taken as a wildcard, "%" would match every account instead of one. "pia@" finds its user
  // through the email address, the first cases through the name, and spaces around the text are
  // dropped.
  const Case cases[] = {
      {"%", {"Percent 100%"}},
      {"_", {"Under_score"}},
      {"\\", {"Backslash \\ user"}},
      {"t_1", {}},                 // "_" is no wildcard: "Percent 100%" does not match
      {"UNDER", {"Under_score"}},  // any letter case
      {"pia@", {"Pia"}},
      {"  pia@  ", {"Pia"}},
      {"nobody", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    auto data = list(c.search);
    EXPECT_EQ(names(data), c.names);
    EXPECT_EQ(data["totalRows"], c.names.size());
  }

  // 45 matches at 20 a page fill two pages and leave 5 for the third. The fourth is empty but
  // still a normal answer.
  auto bulk = list("@example.org", 3);
  EXPECT_EQ(bulk["totalRows"], 45);
  EXPECT_EQ(bulk["index"].size(), 5u);
  EXPECT_TRUE(list("@example.org", 4)["index"].empty());

  auto first = list("root@")["index"][0];
  EXPECT_EQ(first["email"], "root@example.com");
  EXPECT_EQ(first["is_super_admin"], true);
  EXPECT_EQ(first["is_active"], true);
  EXPECT_EQ(first["plan_name"], nullptr);
  EXPECT_EQ(first["workspaces_count"], 1);  // the personal workspace
  EXPECT_TRUE(first["last_login_at"].get<std::string>().ends_with("Z"));
  EXPECT_TRUE(first["email_verified_at"].get<std::string>().ends_with("Z"));
  auto never = list("bulk0@")["index"][0];
  EXPECT_EQ(never["last_login_at"], nullptr);
  EXPECT_EQ(never["email_verified_at"], nullptr);
  // The row was stored with created_at 1, which is one second after the start of 1970 in UTC.
  EXPECT_EQ(never["created_at"], "1970-01-01T00:00:01Z");

  // A page that is not a number is refused, unlike a number that is out of range.
  auto bad = server.post("admin_user_list", {{"search", ""}, {"page", "two"}}, root.token);
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(bad.body["errors"]["page"][0], "The page field must be a whole number.");
  // Out-of-range pages and sizes are clamped rather than refused.
  auto clamped = server.post("admin_user_list", {{"search", ""}, {"page", -3}, {"per_page", 100000}}, root.token);
  EXPECT_EQ(clamped.body["data"]["index"].size(), 50u);
}

TEST_F(AdminTest, BlockingEndsEverySessionAndUnblockingLetsTheUserBackIn) {
  // Opens a second session beside the one in plain.token, so the test can tell "every session"
  // from "the latest one".
  auto second = server.post("auth_login", {{"email", plain.email}, {"password", plain.password}});
  ASSERT_EQ(second.status, 200);
  std::string second_token = second.body["data"]["token"];

  auto blocked = server.post("admin_user_status", {{"user_id", plain.id}, {"is_active", false}}, root.token);
  ASSERT_EQ(blocked.status, 200) << blocked.raw;
  EXPECT_EQ(blocked.body["message"], "Pia is blocked and signed out everywhere.");
  // The sessions are gone from the table, not just refused while the block lasts. That is why the
  // check after unblocking is a new sign-in.
  EXPECT_EQ(server.sql("SELECT count(*) FROM sessions WHERE user_id = " + std::to_string(plain.id)), "0");
  for (const auto& token : {plain.token, second_token}) EXPECT_EQ(server.post("auth_me", {}, token).status, 401);
  auto login = server.post("auth_login", {{"email", plain.email}, {"password", plain.password}});
  // The password is right, so the refusal is 403 with a code of its own, not the 422 for wrong
  // credentials.
  EXPECT_EQ(login.status, 403);
  EXPECT_EQ(login.body["code"], "account_blocked");
  auto row = server.post("admin_user_list", {{"search", "pia@"}}, root.token).body["data"]["index"][0];
  EXPECT_EQ(row["is_active"], false);

  auto unblocked = server.post("admin_user_status", {{"user_id", plain.id}, {"is_active", true}}, root.token);
  ASSERT_EQ(unblocked.status, 200);
  EXPECT_EQ(unblocked.body["message"], "Pia can sign in again.");
  EXPECT_EQ(server.post("auth_login", {{"email", plain.email}, {"password", plain.password}}).status, 200);
}

TEST_F(AdminTest, BlockingIsRefusedForSuperAdministratorsOneselfAndUnknownUsers) {
  auto other = server.make_user("Sam", "sam@example.com");
  ASSERT_EQ(run_step(server, "promote sam@example.com").code, 0);
  struct Case {
    const char* name;
    std::int64_t user_id;
    int status;
    const char* message;
  };
  // Root is a super-administrator too, yet gets the message about the own account, so that check
  // has to come before the one on rights. The id 9999 is far above any id in this small database.
  const Case cases[] = {
      {"oneself", root.id, 403, "You cannot block your own account."},
      {"another super-administrator", other.id, 403, "A super-administrator cannot be blocked."},
      {"unknown", 9999, 404, "This user does not exist."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("admin_user_status", {{"user_id", c.user_id}, {"is_active", false}}, root.token);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body["message"], c.message);
  }
  // After the refusals both super-administrators are still signed in.
  EXPECT_EQ(server.post("auth_me", {}, other.token).status, 200);
  EXPECT_EQ(server.post("auth_me", {}, root.token).status, 200);
  // Leaving out is_active is an error; it must not be read as false, which would block the user.
  auto missing = server.post("admin_user_status", {{"user_id", plain.id}}, root.token);
  EXPECT_EQ(missing.status, 422);
  EXPECT_EQ(missing.body["errors"]["is_active"][0], "The is active field must be true or false.");
}

TEST_F(AdminTest, SiteDataComesFromTheSeededTables) {
  auto empty = server.post("admin_site_data", {{"days", 30}}, root.token);
  ASSERT_EQ(empty.status, 200);
  // With empty tables the answer still has all its fields, with zeros and empty lists instead of
  // null.
  EXPECT_EQ(empty.body["data"], nlohmann::json({{"days", 30},
                                                {"visits", 0},
                                                {"waitlist_total", 0},
                                                {"contacts_open", 0},
                                                {"top_pages", nlohmann::json::array()},
                                                {"referrers", nlohmann::json::array()},
                                                {"contacts", nlohmann::json::array()},
                                                {"waitlist", nlohmann::json::array()}}));

  auto seeded = run_step(server, "seed-site");
  ASSERT_EQ(seeded.code, 0) << seeded.output;
  EXPECT_TRUE(seeded.output.starts_with("Added ")) << seeded.output;
  // A second run adds nothing, so the counts below come from the first run alone.
  EXPECT_EQ(run_step(server, "seed-site").output, "The website tables already hold records; nothing was added.\n");

  auto week = server.post("admin_site_data", {{"days", 7}}, root.token).body["data"];
  auto quarter = server.post("admin_site_data", {{"days", 90}}, root.token).body["data"];
  EXPECT_EQ(week["days"], 7);
  EXPECT_GT(week["visits"], 0);
  EXPECT_GT(quarter["visits"], week["visits"]);
  // The seeded visits reach back 90 days, so the longest period counts every row in the table, and
  // more than the seven-day one.
  EXPECT_EQ(quarter["visits"], std::stoll(*server.sql("SELECT count(*) FROM page_visits")));
  // "/" is seeded with about 40 visits a day, against 18 for the next page.
  EXPECT_EQ(quarter["top_pages"][0]["path"], "/");
  EXPECT_LE(quarter["top_pages"].size(), 10u);
  // Visits without a referring site are stored too, and must not turn up as a host with an empty
  // name.
  for (const auto& referrer : quarter["referrers"]) EXPECT_FALSE(referrer["host"].get<std::string>().empty());
  EXPECT_EQ(quarter["waitlist_total"], 5);
  EXPECT_EQ(quarter["waitlist"][0]["email"], "maya@example.com");  // newest first
  // The second newest entry was seeded with the text "[]" and no source; it comes back as a real
  // empty list and null.
  EXPECT_EQ(quarter["waitlist"][1]["platforms"], nlohmann::json::array());
  EXPECT_EQ(quarter["waitlist"][1]["source"], nullptr);
  // Four messages were seeded and the oldest is already handled, so three are open.
  EXPECT_EQ(quarter["contacts_open"], 3);
  EXPECT_EQ(quarter["contacts"].size(), 4u);
  EXPECT_EQ(quarter["contacts"][2]["name"], "<b>Eve</b>");  // stored and sent as typed

  // 14 is a number but not an accepted period, and "30" would be an accepted one but is sent as
  // text.
  for (const auto& days : {nlohmann::json(14), nlohmann::json("30")}) {
    auto refused = server.post("admin_site_data", {{"days", days}}, root.token);
    EXPECT_EQ(refused.status, 422) << days;
  }
}

TEST_F(AdminTest, ContactMessagesAreMarkedHandledAndOpenAgain) {
  ASSERT_EQ(run_step(server, "seed-site").code, 0);
  // The newest message was seeded as open, which makes it fit for going through both changes.
  auto newest = server.post("admin_site_data", {{"days", 30}}, root.token).body["data"]["contacts"][0];
  ASSERT_EQ(newest["handled_at"], nullptr);
  std::int64_t id = newest["id"];

  ASSERT_EQ(server.post("admin_contact_handled", {{"contact_id", id}, {"handled", true}}, root.token).status, 200);
  auto data = server.post("admin_site_data", {{"days", 30}}, root.token).body["data"];
  EXPECT_TRUE(data["contacts"][0]["handled_at"].get<std::string>().ends_with("Z"));
  // One of the three open messages is now handled; opening it again below clears the time and
  // brings the count back to three.
  EXPECT_EQ(data["contacts_open"], 2);

  ASSERT_EQ(server.post("admin_contact_handled", {{"contact_id", id}, {"handled", false}}, root.token).status, 200);
  data = server.post("admin_site_data", {{"days", 30}}, root.token).body["data"];
  EXPECT_EQ(data["contacts"][0]["handled_at"], nullptr);
  EXPECT_EQ(data["contacts_open"], 3);

  auto unknown = server.post("admin_contact_handled", {{"contact_id", 9999}, {"handled", true}}, root.token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body["message"], "This message does not exist.");
}

// Uses no fixture, so no account exists when the step runs. An unknown address ends with code 1,
// and a wrong number of addresses with code 2.
TEST(AdminStepsTest, PromoteNeedsAnExistingAccountAndADatabase) {
  BackendProcess server;
  auto unknown = run_step(server, "promote nobody@example.com");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.output, "No account uses nobody@example.com. Sign up first, then promote the account.\n");
  EXPECT_EQ(run_step(server, "promote").code, 2);
  EXPECT_EQ(run_step(server, "promote a@example.com b@example.com").code, 2);

  // Built by hand because run_step() always passes the server's own folder, while this needs one
  // that does not exist. The output is thrown away; only the exit code matters.
  std::string command = std::string("'") + VELMORA_BACKEND_PATH + "' promote a@example.com --data-dir '" +
                        server.data_dir() + "/absent' >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  // The refused step must not leave a new folder behind.
  EXPECT_FALSE(std::filesystem::exists(server.data_dir() + "/absent"));
}

TEST(HealthTest, AFailingDatabaseAnswers503WithoutTheDriversWords) {
  BackendProcess server;
  // Shows that the check answers "ok" first, so the failure below comes from the dropped table.
  ASSERT_EQ(server.post("system_health").body["data"]["database"], "ok");
  // The file opens but no longer holds what the server reads.
  server.sql("DROP TABLE users");

  auto health = server.post("system_health");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body["code"], "service_unavailable");
  EXPECT_EQ(health.body["message"], "The database is not answering.");
  // The 503 answer still carries its data, so a caller can read the database state, version and
  // server time from it.
  EXPECT_EQ(health.body["data"]["database"], "down");
  EXPECT_EQ(health.body["data"]["version"], "1.0.0");
  EXPECT_TRUE(health.body["data"]["server_time"].get<std::string>().ends_with("Z"));
  // Searches the raw reply, so a driver message, table name or file path is found in whatever
  // field it might appear.
  for (const char* leak : {"sqlite", "SQLITE", "no such table", "users", ".sqlite", "/tmp", "velmora-data"}) {
    EXPECT_EQ(health.raw.find(leak), std::string::npos) << leak << " in " << health.raw;
  }
}

}  // namespace
}  // namespace velmora::backend::testing
