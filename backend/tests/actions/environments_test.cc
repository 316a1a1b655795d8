// Environments and globals through the real server: who may do what, what a viewer
// sees of a secret, each user's own current values and active choice, versions
// that refuse a stale save, and what a delete takes with it.
#include <gtest/gtest.h>
#include <optional>

#include <sys/stat.h>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// The values are used as plain indexes into people, kCallerNames and the expected statuses of the
// role table, so all of them must keep this order. Nobody has to stay last, because the role loop
// runs from Owner up to and including it.
enum Caller { Owner, Admin, Editor, Viewer, Outsider, Nobody };
constexpr const char* kCallerNames[] = {"owner", "admin", "editor", "viewer", "outsider", "nobody"};
// Six bullet characters, none of which needs escaping in JSON, so the tests can splice the mask
// straight into a raw JSON string.
const std::string kMask = "\u2022\u2022\u2022\u2022\u2022\u2022";

// Builds one variable as environment_store takes it, with every field present and well typed.
// Tests that need a missing or mistyped field write the object by hand instead.
nlohmann::json row(const std::string& key, const std::string& value, const std::string& type = "default",
                   bool enabled = true) {
  return {{"key", key}, {"value", value}, {"type", type}, {"enabled", enabled}, {"description", ""}};
}

// Holds only ids. The globals exist as soon as the workspace does, so their id is looked up, while
// dev belongs to an environment that fresh_team creates.
struct Team {
  std::int64_t id = 0;
  std::int64_t globals = 0;
  std::int64_t dev = 0;  // "Development": baseUrl, and the secret token
};

class EnvironmentsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the server, the accounts and the remembered
  // team start afresh every time. The order of people follows Caller. The last entry is a default
  // TestUser that was not registered with the server and stands for a request without a login.
  void SetUp() override {
    people = {server.make_user("Olga", "olga@example.com"), server.make_user("Adam", "adam@example.com"),
              server.make_user("Edna", "edna@example.com"), server.make_user("Vic", "vic@example.com"),
              server.make_user("Xena", "xena@example.com"), TestUser{}};
  }

  const std::string& token(int who) const { return people[who].token; }

  // A new "Development" in the test's team, or in a workspace of its own. Invites are
  // limited per account, so the members join the test's team once.
  Team fresh_team(bool own_workspace = false) {
    Team team;
    // The first plain call creates the workspace and remembers it in m_team; later plain calls
    // reuse it and only add another Development. A call for an own workspace leaves m_team alone,
    // so it does not change which team the next plain call returns.
    if (own_workspace || !m_team) {
      team.id = make_team(server, people[Owner], "Team");
      add_member(server, people[Owner], team.id, people[Admin], "admin");
      add_member(server, people[Owner], team.id, people[Editor], "editor");
      add_member(server, people[Owner], team.id, people[Viewer], "viewer");
      if (!own_workspace) m_team = team.id;
    } else {
      team.id = *m_team;
    }
    auto list = server.post("environment_list", {{"workspace_id", team.id}}, token(Owner));
    team.globals = list.body["data"]["globals_id"];
    // Tests rely on two things here: the row order, since they read variables[0] as baseUrl and
    // variables[1] as token, and the new environment starting at version 1. In a reused team this
    // adds one more environment of the same name, which the server must accept.
    auto dev = server.post("environment_store",
                           {{"workspace_id", team.id},
                            {"name", "Development"},
                            {"variables", {row("baseUrl", "https://dev.test"), row("token", "s3cr3t", "secret")}}},
                           token(Owner));
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns without a value and
    // so cannot be used in a function that returns a Team.
    EXPECT_EQ(dev.status, 200) << dev.raw;
    team.dev = dev.body["data"]["id"];
    return team;
  }

  Reply post(const std::string& action, const nlohmann::json& body, int who) const {
    return server.post(action, body, token(who));
  }

  // Drops the status, so use it only where the call is expected to succeed. The default caller is
  // the Owner, who reads secrets in clear.
  nlohmann::json detail(std::int64_t id, int who = Owner) const {
    return post("environment_data", {{"id", id}}, who).body["data"];
  }

  // Everything shared and everyone's own state, as one value to compare.
  nlohmann::json snapshot(const Team& team) const {
    nlohmann::json all = {{"list", post("environment_list", {{"workspace_id", team.id}}, Owner).body}};
    // Read as the Owner, so a changed secret shows up in the comparison by its clear value and not
    // just as a mask.
    for (auto id : {team.globals, team.dev}) all[std::to_string(id)] = detail(id);
    // Current values and the active choice differ per user, so each member is asked in turn and
    // the answers are appended in Caller order. The outsider and the caller without a login are
    // left out, as the server refuses them these reads.
    for (int who : {Owner, Admin, Editor, Viewer}) {
      all["own"].push_back(post("environment_data", {{"id", team.dev}}, who).body);
      all["active"].push_back(post("environment_list", {{"workspace_id", team.id}}, who).body["data"]);
    }
    return all;
  }

  BackendProcess server;
  // Empty until the first plain fresh_team call, then the id of the workspace whose members have
  // already joined.
  std::optional<std::int64_t> m_team;
  std::vector<TestUser> people;
};

TEST_F(EnvironmentsTest, EveryActionByEveryRoleAndRefusalsChangeNothing) {
  struct Case {
    // May carry a second word that tells two cases of one action apart; only the part before the
    // space is sent to the server.
    std::string_view action;
    int expected[6];  // by Caller
  };
  const Case cases[] = {
      //                             owner admin editor viewer outsider nobody
      {"environment_list", {200, 200, 200, 200, 404, 401}},
      {"environment_data", {200, 200, 200, 200, 404, 401}},
      {"environment_store create", {200, 200, 200, 403, 404, 401}},
      {"environment_store save", {200, 200, 200, 403, 404, 401}},
      {"environment_delete", {200, 200, 200, 403, 404, 401}},
      {"environment_duplicate", {200, 200, 200, 403, 404, 401}},
      {"environment_select", {200, 200, 200, 200, 404, 401}},
      {"environment_current_store", {200, 200, 200, 200, 404, 401}},
      {"environment_resolved", {200, 200, 200, 200, 404, 401}},
  };
  for (const auto& c : cases) {
    for (int who = Owner; who <= Nobody; ++who) {
      SCOPED_TRACE(std::string(c.action) + " by the " + kCallerNames[who]);
      // Every pair of action and caller gets an environment of its own, because a permitted call
      // may change or delete it. Without that, the Admin's delete would answer 404 after the
      // Owner's had succeeded.
      auto team = fresh_team();
      nlohmann::json body;
      // "environment_store save" becomes "environment_store". A name without a space gives npos,
      // and substr then keeps the whole name.
      std::string action(c.action.substr(0, c.action.find(' ')));
      if (c.action == "environment_store create") {
        body = {{"workspace_id", team.id}, {"name", "Live"}, {"variables", nlohmann::json::array()}};
      } else if (c.action == "environment_store save") {
        // Version 1 is the current one of a new environment, so a version conflict cannot hide the
        // status that the role should get.
        body = {{"id", team.dev}, {"name", "Dev"}, {"variables", {row("a", "1")}}, {"version", 1}, {"force", false}};
      } else if (action == "environment_list" || action == "environment_resolved" || action == "environment_select") {
        body = {{"workspace_id", team.id}, {"environment_id", team.dev}};
      } else if (action == "environment_current_store") {
        body = {{"id", team.dev}, {"values", {{"token", "mine"}}}};
      } else {
        // Reading, deleting and duplicating need nothing but the id.
        body = {{"id", team.dev}};
      }
      // Taken by the members and not by the caller under test, so the state can be compared even
      // when that caller may read nothing.
      auto before = snapshot(team);
      auto reply = post(action, body, who);
      EXPECT_EQ(reply.status, c.expected[who]) << reply.raw;
      // Only refusals are compared, since several of the permitted actions are meant to change the
      // state.
      if (reply.status != 200) {
        EXPECT_EQ(snapshot(team), before);
      }
    }
  }
}

TEST_F(EnvironmentsTest, AViewerNeverSeesASecretInClear) {
  auto team = fresh_team();
  // Finds the row by its key and returns a copy, so the result outlives the reply it came from.
  // Without such a row it returns null, and the comparisons that follow then fail instead of
  // reading a wrong row.
  auto token_of = [](const nlohmann::json& env) {
    for (const auto& v : env["variables"]) {
      if (v["key"] == "token") return v;
    }
    return nlohmann::json();
  };
  auto editor_view = token_of(detail(team.dev, Editor));
  EXPECT_EQ(editor_view["value"], "s3cr3t");
  EXPECT_EQ(editor_view["masked"], false);
  auto viewer_view = token_of(detail(team.dev, Viewer));
  // In the detail view a withheld secret is an empty string with the masked flag set, not the
  // bullets. The flag is what tells it from a secret that really is empty.
  EXPECT_EQ(viewer_view["value"], "");
  EXPECT_EQ(viewer_view["masked"], true);
  EXPECT_EQ(viewer_view["type"], "secret");
  EXPECT_EQ(detail(team.dev, Viewer)["variables"][0]["value"], "https://dev.test");

  // The resolved list reads a secret as the mask for everyone; the server substitutes it when sending.
  for (int who : {Owner, Viewer}) {
    auto resolved = post("environment_resolved", {{"workspace_id", team.id}, {"environment_id", team.dev}}, who);
    ASSERT_EQ(resolved.status, 200) << resolved.raw;
    EXPECT_EQ(
        resolved.body["data"]["variables"],
        nlohmann::json::parse(R"([{"key":"baseUrl","value":"https://dev.test","secret":false,"source":"environment"},
                                        {"key":"token","value":")" +
                              kMask + R"(","secret":true,"source":"environment"}])"));
  }

  // At rest the secret and every current value are sealed; the key lives owner-only in the data folder.
  ASSERT_EQ(post("environment_current_store", {{"id", team.dev}, {"values", {{"baseUrl", "http://mine.test"}}}}, Viewer)
                .status,
            200);
  // This test creates a single team, so the table holds just one row with the key token and the
  // query needs no environment id.
  auto stored_secret = server.sql("SELECT value FROM environment_variables WHERE key = 'token'");
  ASSERT_TRUE(stored_secret);
  EXPECT_EQ(stored_secret->find("s3cr3t"), std::string::npos);
  // An initial value of the default type is stored as it is; only the secret type is sealed.
  EXPECT_EQ(server.sql("SELECT value FROM environment_variables WHERE key = 'baseUrl'"), "https://dev.test");
  auto stored_current = server.sql("SELECT value FROM environment_current_values");
  ASSERT_TRUE(stored_current);
  // baseUrl is not a secret, yet a user's current value for it is sealed too, so the type makes no
  // difference in this table.
  EXPECT_EQ(stored_current->find("mine.test"), std::string::npos);
  struct stat key_file {};
  ASSERT_EQ(::stat((server.data_dir() + "/secrets-key").c_str(), &key_file), 0);
  // st_mode also holds the file type, so the mask keeps just the nine permission bits. 0600 means
  // read and write for the owner and nothing for group or others.
  EXPECT_EQ(key_file.st_mode & 0777, 0600);

  // An editor's save of a row the viewer's copy withheld keeps the stored secret.
  auto version = detail(team.dev)["version"];
  // Repeats what a viewer receives, an empty value together with masked. The flag marks the empty
  // text as withheld, so the server keeps s3cr3t instead of storing the blank.
  auto masked_row = row("token", "", "secret");
  masked_row["masked"] = true;
  auto saved =
      post("environment_store",
           {{"id", team.dev}, {"variables", {row("baseUrl", "https://dev.test"), masked_row}}, {"version", version}},
           Editor);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(token_of(saved.body["data"])["value"], "s3cr3t");
}

TEST_F(EnvironmentsTest, CurrentValuesAreEachUsersOwnAndWinOverInitialValues) {
  auto team = fresh_team();
  // Sets up a clash on baseUrl between the globals and Development, plus a disabled row. Sending
  // the unchanged name "Globals" is accepted; only a different name counts as renaming them.
  ASSERT_EQ(post("environment_store",
                 {{"id", team.globals},
                  {"name", "Globals"},
                  {"variables",
                   {row("baseUrl", "https://global.test"), row("region", "eu"), row("off", "x", "default", false)}},
                  {"version", 1}},
                 Editor)
                .status,
            200);

  // Names are trimmed; empty values and names the environment lacks are left out.
  auto saved = post(
      "environment_current_store",
      {{"id", team.dev}, {"values", {{" baseUrl ", "http://viewer.test"}, {"token", ""}, {"ghost", "x"}}}}, Viewer);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.body["message"], "Your current values are saved.");
  EXPECT_EQ(saved.body["data"]["variables"][0]["current_value"], "http://viewer.test");
  EXPECT_TRUE(saved.body["data"]["variables"][1]["current_value"].is_null());
  // Three values were sent and one was stored: token was empty and ghost is not a variable of this
  // environment.
  EXPECT_EQ(server.sql("SELECT count(*) FROM environment_current_values"), "1");
  // Current values are private to the user, so saving them leaves the shared version at 1.
  EXPECT_EQ(saved.body["data"]["version"], 1);

  // Takes the id as JSON so that a test can also pass null, which means no environment is chosen.
  auto resolved = [&](int who, nlohmann::json environment_id) {
    return post("environment_resolved", {{"workspace_id", team.id}, {"environment_id", environment_id}}, who)
        .body["data"]["variables"];
  };
  // The globals come first, so the environment's entry of a name is the later one and wins; disabled rows are out.
  EXPECT_EQ(resolved(Viewer, team.dev), nlohmann::json::parse(R"([
      {"key":"baseUrl","value":"https://global.test","secret":false,"source":"global"},
      {"key":"region","value":"eu","secret":false,"source":"global"},
      {"key":"baseUrl","value":"http://viewer.test","secret":false,"source":"environment"},
      {"key":"token","value":")" + kMask + R"(","secret":true,"source":"environment"}])"));
  // Index 2 is the environment's baseUrl, because the two enabled globals, baseUrl and region,
  // come before it. The Owner still gets the initial value, untouched by what the viewer saved.
  EXPECT_EQ(resolved(Owner, team.dev)[2]["value"], "https://dev.test");
  // With no environment only the globals remain: three are stored, and the disabled one is left
  // out.
  EXPECT_EQ(resolved(Owner, nullptr).size(), 2u);
  EXPECT_TRUE(detail(team.dev, Owner)["variables"][0]["current_value"].is_null());

  // An empty set is the reset: the viewer falls back to the shared value.
  ASSERT_EQ(post("environment_current_store", {{"id", team.dev}, {"values", nlohmann::json::object()}}, Viewer).status,
            200);
  EXPECT_EQ(resolved(Viewer, team.dev)[2]["value"], "https://dev.test");
}

TEST_F(EnvironmentsTest, TheActiveEnvironmentIsChosenPerUser) {
  auto team = fresh_team();
  auto active = [&](int who) {
    return post("environment_list", {{"workspace_id", team.id}}, who).body["data"]["active_environment_id"];
  };
  EXPECT_TRUE(active(Viewer).is_null());
  ASSERT_EQ(post("environment_select", {{"workspace_id", team.id}, {"environment_id", team.dev}}, Viewer).status, 200);
  EXPECT_EQ(active(Viewer), team.dev);
  EXPECT_TRUE(active(Owner).is_null());

  // The viewer is a member of this second workspace as well. Its environment is therefore refused
  // because it does not belong to the workspace named in the request, not for lack of membership.
  auto other = fresh_team(true);
  struct Refusal {
    std::string_view name;
    nlohmann::json environment_id;
    int status;
    std::string message;
  };
  const Refusal refusals[] = {
      {"another workspace's environment", other.dev, 404,
       "This environment does not exist, or you are not a member of its workspace."},
      {"a missing one", 999999, 404, "This environment does not exist, or you are not a member of its workspace."},
      {"the globals", team.globals, 422, "The globals are always in use; choose a named environment or none."},
      {"not an id", "dev", 422, "The environment id field must be a positive integer."},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    // Choosing and resolving must refuse the same ids with the same status and message.
    for (std::string action : {"environment_select", "environment_resolved"}) {
      auto reply = post(action, {{"workspace_id", team.id}, {"environment_id", r.environment_id}}, Viewer);
      EXPECT_EQ(reply.status, r.status) << reply.raw;
      EXPECT_EQ(reply.body["message"], r.message);
    }
  }
  // None of the refused choices may have replaced or cleared the earlier one.
  EXPECT_EQ(active(Viewer), team.dev);
  ASSERT_EQ(post("environment_select", {{"workspace_id", team.id}, {"environment_id", nullptr}}, Viewer).status, 200);
  EXPECT_TRUE(active(Viewer).is_null());
}

TEST_F(EnvironmentsTest, OfTwoSavesOfOneVersionExactlyOneWins) {
  auto team = fresh_team();
  // The name doubles as the value of the only variable, so the stored value shows whose save won.
  auto save = [&](int who, const std::string& name, nlohmann::json version, bool force = false) {
    return post(
        "environment_store",
        {{"id", team.dev}, {"name", name}, {"variables", {row("who", name)}}, {"version", version}, {"force", force}},
        who);
  };
  auto first = save(Editor, "Edna's", 1);
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["data"]["version"], 2);
  EXPECT_EQ(first.body["data"]["updated_by_name"], "Edna");

  // Adam still sends version 1 although Edna's save raised it to 2. The conflict reply carries the
  // stored state, equal to what Edna got back, so the client can show it without another request.
  auto second = save(Admin, "Adam's", 1);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["code"], "version_conflict");
  EXPECT_EQ(second.body["message"], "Edna saved a newer version of this environment.");
  EXPECT_EQ(second.body["data"], first.body["data"]);

  auto forced = save(Admin, "Adam's", 1, true);
  ASSERT_EQ(forced.status, 200) << forced.raw;
  // The new version counts on from the stored 2, not from the stale 1 that was sent.
  EXPECT_EQ(forced.body["data"]["version"], 3);
  EXPECT_EQ(forced.body["data"]["variables"][0]["value"], "Adam's");

  // A rename sends only the name: the variables stay and the version rises by one.
  auto renamed = post("environment_store", {{"id", team.dev}, {"name", "Dev"}, {"force", true}}, Editor);
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  // No version was sent at all. With force set the server does not ask for one, whereas the same
  // request without force is refused with 422.
  EXPECT_EQ(renamed.body["data"]["version"], 4);
  EXPECT_EQ(renamed.body["data"]["variables"], forced.body["data"]["variables"]);
  // Current values and the choice are no shared change.
  ASSERT_EQ(post("environment_current_store", {{"id", team.dev}, {"values", {{"who", "me"}}}}, Editor).status, 200);
  ASSERT_EQ(post("environment_select", {{"workspace_id", team.id}, {"environment_id", team.dev}}, Editor).status, 200);
  EXPECT_EQ(detail(team.dev)["version"], 4);
}

TEST_F(EnvironmentsTest, SavesWithBadFieldsAreRefusedWithTheirReason) {
  auto team = fresh_team();
  struct Case {
    std::string_view name;
    nlohmann::json body;
    int status;
    std::string message;
  };
  // Wraps the variables with a valid id and the current version, so that they are the only thing
  // wrong with the request. Version 1 stays current throughout the test because every save in it
  // is refused.
  auto save = [&](nlohmann::json variables) {
    return nlohmann::json{{"id", team.dev}, {"variables", variables}, {"version", 1}};
  };
  // The overlong names are one character past the limit: 101 against 100 for an environment, 201
  // against 200 for a variable. Rows are counted from 1 in the messages, so a blank name in the
  // second row is reported as "Variable 2".
  const Case cases[] = {
      {"no name on create", {{"workspace_id", team.id}}, 422, "Give the environment a name (at most 100 characters)."},
      {"a blank name",
       {{"workspace_id", team.id}, {"name", "   "}},
       422,
       "Give the environment a name (at most 100 characters)."},
      {"a name too long",
       {{"workspace_id", team.id}, {"name", std::string(101, 'n')}},
       422,
       "Give the environment a name (at most 100 characters)."},
      {"variables not a list", save("x"), 422, "The variables field must be a list."},
      {"a row not an object", save(nlohmann::json::array({1})), 422, "Variable 1 must be an object."},
      {"a row without a name", save({row("a", "1"), row("  ", "2")}), 422, "Variable 2 needs a name."},
      {"a name too long", save({row(std::string(201, 'k'), "1")}), 422,
       "Variable names may be at most 200 characters."},
      {"an unknown type", save({row("a", "1", "hidden")}), 422, "The type of a must be \"default\" or \"secret\"."},
      {"a value not text", save({{{"key", "a"}, {"value", 5}}}), 422, "The value of a must be text."},
      {"enabled not a flag", save({{{"key", "a"}, {"enabled", "yes"}}}), 422,
       "The enabled flag of a must be true or false."},
      {"no version", {{"id", team.dev}, {"name", "Dev"}}, 422, "The version field is required."},
      {"force not a flag",
       {{"id", team.dev}, {"force", "yes"}, {"version", 1}},
       422,
       "The force field must be true or false."},
      {"renaming the globals",
       {{"id", team.globals}, {"name", "Mine"}, {"version", 1}},
       422,
       "The globals cannot be renamed."},
      {"a missing environment",
       {{"id", 999999}, {"version", 1}},
       404,
       "This environment does not exist, or you are not a member of its workspace."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = snapshot(team);
    auto reply = post("environment_store", c.body, Editor);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    EXPECT_EQ(reply.body["message"], c.message);
    EXPECT_EQ(snapshot(team), before);
  }

  // The editor may delete and duplicate ordinary environments, so the 403 in the first two cases
  // comes from the target being the globals and not from the role.
  const Case others[] = {
      {"deleting the globals", {{"id", team.globals}}, 403, "The globals of a workspace cannot be deleted."},
      {"duplicating the globals", {{"id", team.globals}}, 403, "The globals of a workspace cannot be duplicated."},
      {"current values not an object",
       {{"id", team.dev}, {"values", {"a"}}},
       422,
       "The values field must be an object of names and values."},
      {"a current value not text",
       {{"id", team.dev}, {"values", {{"token", 1}}}},
       422,
       "The current value of token must be text."},
  };
  // Paired with others by position, which is why environment_current_store appears twice. The loop
  // is bounded by others, so a case added there needs its action here too, or the index runs past
  // the end.
  const char* actions[] = {"environment_delete", "environment_duplicate", "environment_current_store",
                           "environment_current_store"};
  for (std::size_t i = 0; i < std::size(others); ++i) {
    SCOPED_TRACE(others[i].name);
    auto before = snapshot(team);
    auto reply = post(actions[i], others[i].body, Editor);
    EXPECT_EQ(reply.status, others[i].status) << reply.raw;
    EXPECT_EQ(reply.body["message"], others[i].message);
    EXPECT_EQ(snapshot(team), before);
  }
}

TEST_F(EnvironmentsTest, TheListDuplicatesAndDeletes) {
  auto team = fresh_team();
  // The lower-case name is deliberate: by plain character codes "acceptance" would sort after
  // "Development", so the order checked below shows that letter case is ignored.
  ASSERT_EQ(post("environment_store", {{"workspace_id", team.id}, {"name", "acceptance"}}, Editor).status, 200);
  auto copy = post("environment_duplicate", {{"id", team.dev}}, Editor);
  ASSERT_EQ(copy.status, 200) << copy.raw;
  EXPECT_EQ(copy.body["data"]["name"], "Development copy");
  EXPECT_EQ(copy.body["data"]["version"], 1);
  // Compared as the editor, who reads secrets in clear, so this also shows that the copy holds the
  // real token and not an empty or masked one.
  EXPECT_EQ(copy.body["data"]["variables"], detail(team.dev, Editor)["variables"]);

  auto list = post("environment_list", {{"workspace_id", team.id}}, Viewer).body["data"];
  nlohmann::json names = nlohmann::json::array();
  // Reduces each environment to name, scope and variable count, so the comparison checks the order
  // without depending on ids or times.
  for (const auto& env : list["environments"]) names.push_back({env["name"], env["scope"], env["variable_count"]});
  // The globals first, then by name whatever the letter case.
  EXPECT_EQ(names, nlohmann::json::parse(R"([["Globals","global",0],["acceptance","environment",0],
                                             ["Development","environment",2],["Development copy","environment",2]])"));

  // A delete takes everyone's current values and clears the choice of it.
  ASSERT_EQ(post("environment_select", {{"workspace_id", team.id}, {"environment_id", team.dev}}, Viewer).status, 200);
  ASSERT_EQ(post("environment_current_store", {{"id", team.dev}, {"values", {{"token", "v"}}}}, Viewer).status, 200);
  ASSERT_EQ(post("environment_delete", {{"id", team.dev}}, Editor).status, 200);
  EXPECT_TRUE(
      post("environment_list", {{"workspace_id", team.id}}, Viewer).body["data"]["active_environment_id"].is_null());
  // The viewer's token was the only current value stored in this test, so counting the whole table
  // is enough.
  EXPECT_EQ(server.sql("SELECT count(*) FROM environment_current_values"), "0");
  EXPECT_EQ(post("environment_data", {{"id", team.dev}}, Editor).status, 404);
  // A second delete of the same id answers like one for an environment that never existed.
  EXPECT_EQ(post("environment_delete", {{"id", team.dev}}, Editor).status, 404);
}

TEST_F(EnvironmentsTest, EveryWorkspaceHasItsOwnGlobals) {
  auto team = fresh_team();
  // Each account has a workspace of its own before it joins any team, and the viewer's comes first
  // in the list. The id is copied out, since the reply it is read from is a temporary.
  auto personal = post("workspace_list", {}, Viewer).body["data"][0]["id"];
  auto personal_list = post("environment_list", {{"workspace_id", personal}}, Viewer).body["data"];
  // Fatal on failure, because the next line reads the first entry. Nothing was created in this
  // workspace, so the single environment is the globals that came with it.
  ASSERT_EQ(personal_list["environments"].size(), 1u);
  EXPECT_EQ(personal_list["environments"][0]["scope"], "global");
  EXPECT_NE(personal_list["globals_id"], team.globals);
  // A workspace's delete takes its environments along.
  ASSERT_EQ(post("workspace_delete", {{"id", team.id}}, Owner).status, 200);
  // The count covers the globals as well as Development: the globals cannot be deleted on their
  // own, but they do go with their workspace.
  EXPECT_EQ(server.sql("SELECT count(*) FROM environments WHERE workspace_id = " + std::to_string(team.id)), "0");
}

}  // namespace
}  // namespace velmora::backend::testing
