// Workspace backups and imported variables against the real server: a backup read back
// into another workspace gives the same backup, no secret or personal value ever leaves
// in one, a file's variables become environments, and every real-world file imports whole.
#include <gtest/gtest.h>

#include "support/backend_process.h"
#include "support/collection_helpers.h"
#include "support/import_fixtures.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// Drives workspace export and import over HTTP against a real server process, checking what is
// stored by reading it back with further requests. The fixture gives a test one user and one team,
// and the tests add more workspaces so that what one import stores cannot mix with another's.
// Results are compared as short text lines, one per environment or tree entry, with the globals
// expected first. Tests that read fixture files call the skip macro before touching them.
std::string fixture(const std::string& name) { return import_fixture(name); }

// The counts expected after a restore come from here: one collection, one folder (Orders) and two
// requests, Create and Health, the latter in the short form where the request is just a URL. The
// literal token is there to be searched for in the exported backup.
constexpr const char* kShop = R"({
  "info": {"name": "Shop", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "literal-bearer-token"}]},
  "variable": [{"key": "baseUrl", "value": "https://shop.example"}, {"key": "page", "value": "1"}],
  "item": [
    {"name": "Orders", "item": [
      {"name": "Create", "request": {"method": "POST", "url": "{{baseUrl}}/orders",
        "body": {"mode": "raw", "raw": "{}", "options": {"raw": {"language": "json"}}}},
       "response": [{"name": "Made", "code": 201, "body": "{\"id\": 1}"}]}]},
    {"name": "Health", "request": "{{baseUrl}}/health"}
  ]
})";

// GoogleTest builds a new fixture object for each test, so every test starts its own
// BackendProcess and then fills it in SetUp with Ada and her team.
class BackupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    team = make_team(server, ada, "Shop team");
  }

  // Returns the stored environment so that callers can use its id. A failed store is only recorded
  // with EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
  json environment(std::int64_t workspace_id, const std::string& name, const json& variables) {
    auto made = server.post("environment_store",
                            {{"workspace_id", workspace_id}, {"name", name}, {"variables", variables}}, ada.token);
    EXPECT_EQ(made.status, 200) << made.raw;
    return made.body["data"];
  }

  // The environments of the workspace as "name: key=value, ..." lines, globals first.
  std::vector<std::string> drawn_environments(std::int64_t workspace_id) {
    std::vector<std::string> lines;
    auto list = server.post("environment_list", {{"workspace_id", workspace_id}}, ada.token);
    for (const auto& env : list.body["data"]["environments"]) {
      // The values are read with a second request per environment, always as Ada.
      auto detail = server.post("environment_data", {{"id", env["id"]}}, ada.token);
      std::string line = env["name"].get<std::string>() + ":";
      // Reading the value as a string throws on null, so a secret has to come back as an empty
      // string and is drawn as "apiKey=". Disabled variables are drawn like enabled ones, and
      // descriptions are left out.
      for (const auto& v : detail.body["data"]["variables"])
        line += " " + v["key"].get<std::string>() + "=" + v["value"].get<std::string>();
      lines.push_back(line);
    }
    return lines;
  }

  BackendProcess server;
  TestUser ada;
  std::int64_t team = 0;
};

// Fills a workspace, exports it, restores the file into a second workspace and exports that one
// too. The two files must then agree in everything except the parts that have to differ.
TEST_F(BackupsTest, ABackupRestoredElsewhereGivesTheSameBackupWithoutSecrets) {
  ASSERT_EQ(server.post("import_store", {{"workspace_id", team}, {"data", json::parse(kShop)}}, ada.token).status, 200);
  // One variable of each kind: plain, secret, and disabled with a description. The flag and the
  // description do not show in the drawn lines, so only the comparison of the two exports at the
  // end covers them.
  auto staging =
      environment(team, "Staging",
                  {{{"key", "host"}, {"value", "staging.example"}, {"type", "default"}, {"enabled", true}},
                   {{"key", "apiKey"}, {"value", "literal-env-secret"}, {"type", "secret"}, {"enabled", true}},
                   {{"key", "user"},
                    {"value", "shared-user"},
                    {"type", "default"},
                    {"enabled", false},
                    {"description", "who signs in"}}});
  // A personal current value, and a secret in the globals.
  ASSERT_EQ(
      server
          .post("environment_current_store", {{"id", staging["id"]}, {"values", {{"host", "my-own-host"}}}}, ada.token)
          .status,
      200);
  auto envs = server.post("environment_list", {{"workspace_id", team}}, ada.token);
  auto globals_id = envs.body["data"]["globals_id"];
  // Storing over an existing environment sends the version it was read at, so the globals are
  // fetched first.
  auto globals = server.post("environment_data", {{"id", globals_id}}, ada.token).body["data"];
  ASSERT_EQ(
      server
          .post("environment_store",
                {{"id", globals_id},
                 {"version", globals["version"]},
                 {"variables",
                  {{{"key", "region"}, {"value", "eu"}, {"type", "default"}, {"enabled", true}},
                   {{"key", "master"}, {"value", "literal-global-secret"}, {"type", "secret"}, {"enabled", true}}}}},
                ada.token)
          .status,
      200);

  auto backup = server.post("export_workspace", {{"workspace_id", team}}, ada.token);
  ASSERT_EQ(backup.status, 200) << backup.raw;
  const json& file = backup.body["data"];
  EXPECT_EQ(file["format"], "velmora-backup");
  EXPECT_EQ(file["workspace"]["name"], "Shop team");
  // The search runs over the raw reply, so a value leaking into any field is noticed, not only one
  // in the place where it belongs. The first three are secrets; the last is Ada's personal current
  // value for "host".
  for (const char* leaked : {"literal-bearer-token", "literal-env-secret", "literal-global-secret", "my-own-host"}) {
    EXPECT_EQ(backup.raw.find(leaked), std::string::npos) << leaked;
  }
  // The globals have to be the first entry, since the comparison at the end drops them by
  // position.
  EXPECT_EQ(file["environments"][0]["scope"], "global");

  // Restored into a second workspace that already has globals of its own.
  auto other = make_team(server, ada, "Restore target");
  auto other_globals = server.post("environment_list", {{"workspace_id", other}}, ada.token).body["data"]["globals_id"];
  // Gives "region" the value "us", where the backup holds "eu", so that the merge meets a name
  // present on both sides.
  ASSERT_EQ(server
                .post("environment_store",
                      {{"id", other_globals},
                       {"version", 1},
                       {"variables", {{{"key", "region"}, {"value", "us"}, {"type", "default"}, {"enabled", true}}}}},
                      ada.token)
                .status,
            200);
  auto restored = server.post("import_store", {{"workspace_id", other}, {"data", file}}, ada.token);
  ASSERT_EQ(restored.status, 200) << restored.raw;
  // The three environments are Staging, the Shop one made from the collection's variables, and the
  // globals, which count because they gain "master".
  EXPECT_EQ(restored.body["message"], "Imported 1 collection with 2 requests in 1 folder, and 3 environments.");
  EXPECT_EQ(restored.body["data"]["environments"].size(), 3u);
  // The globals keep their own value of a name they had and gain the names they lacked.
  EXPECT_EQ(drawn_environments(other),
            (std::vector<std::string>{"Globals: region=us master=", "Shop: baseUrl=https://shop.example page=1",
                                      "Staging: host=staging.example apiKey= user=shared-user"}));
  // Two spaces of indent stand for one level, so Create has to sit inside Orders and Health beside
  // it.
  EXPECT_EQ(drawn_tree(server, ada, other), (std::vector<std::string>{"Shop", "  Orders", "    Create", "  Health"}));

  // Export again from the restored copy: the same document (globals aside, which merged).
  auto again = server.post("export_workspace", {{"workspace_id", other}}, ada.token);
  ASSERT_EQ(again.status, 200);
  // Deep copies, because the next loop erases keys and the originals should stay whole.
  json a = file, b = again.body["data"];
  // Three parts differ by nature: the time of export, the workspace's name ("Shop team" against
  // "Restore target") and the globals, where "region" is "eu" in one file and "us" in the other.
  for (json* doc : {&a, &b}) {
    doc->erase("exported_at");
    doc->erase("workspace");
    (*doc)["environments"].erase(0);
  }
  EXPECT_EQ(a, b);
}

// The restore's message counts the environments the workspace took: the backup's globals
// only when they added a name the workspace's globals lacked.
TEST_F(BackupsTest, TheRestoreCountsTheEnvironmentsItAdded) {
  // Builds a backup with no collections and three ordinary environments, so the count is 3 unless
  // the globals passed in add one.
  auto backup = [](json globals) {
    json environments = json::array({{{"name", "Globals"}, {"scope", "global"}, {"variables", std::move(globals)}}});
    for (const char* name : {"Dev", "Staging", "Production"}) {
      environments.push_back({{"name", name},
                              {"scope", "environment"},
                              {"variables", json::array({{{"key", "host"},
                                                          {"value", std::string(name) + ".example"},
                                                          {"type", "default"},
                                                          {"enabled", true},
                                                          {"description", ""}}})}});
    }
    return json{{"format", "velmora-backup"},
                {"version", 1},
                {"exported_at", "2026-03-05T10:00:00Z"},
                {"workspace", {{"name", "Old"}}},
                {"collections", json::array()},
                {"environments", std::move(environments)}};
  };
  // The value is the same everywhere, so only the name of a variable can make a difference between
  // the cases.
  auto variable = [](const char* key) {
    return json{{"key", key}, {"value", "v"}, {"type", "default"}, {"enabled", true}, {"description", ""}};
  };
  // The expected count is held twice, in the sentence and as the number of environments in the
  // reply, so that the two cannot drift apart unnoticed.
  struct Case {
    std::string name;
    json globals;
    std::string message;
    std::size_t ids;
  };
  // The workspace's globals already hold "region". A backup bringing only "region" adds nothing
  // and gives 3, while one bringing "region" and "zone" adds "zone" and gives 3 + 1 = 4.
  const Case cases[] = {
      {"empty globals", json::array(), "Imported 0 collections with 0 requests, and 3 environments.", 3},
      {"globals with a name the workspace has", json::array({variable("region")}),
       "Imported 0 collections with 0 requests, and 3 environments.", 3},
      {"globals with a new name", json::array({variable("region"), variable("zone")}),
       "Imported 0 collections with 0 requests, and 4 environments.", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A workspace per case, because a merged "zone" would otherwise still be there for a case
    // added later.
    auto workspace = make_team(server, ada, c.name);
    auto globals = server.post("environment_list", {{"workspace_id", workspace}}, ada.token).body["data"]["globals_id"];
    // Puts "region" into the globals before the restore; without it the second case would add a
    // new name and count 4.
    ASSERT_EQ(server
                  .post("environment_store",
                        {{"id", globals}, {"version", 1}, {"variables", json::array({variable("region")})}}, ada.token)
                  .status,
              200);
    auto restored = server.post("import_store", {{"workspace_id", workspace}, {"data", backup(c.globals)}}, ada.token);
    ASSERT_EQ(restored.status, 200) << restored.raw;
    EXPECT_EQ(restored.body["message"], c.message);
    EXPECT_EQ(restored.body["data"]["environments"].size(), c.ids);
  }
}

// Tries the export once for each role in the team, then as a user outside it and without a token.
TEST_F(BackupsTest, ExportingABackupNeedsAnEditor) {
  auto bob = server.make_user("Bob", "bob@example.com");
  auto ed = server.make_user("Ed", "ed@example.com");
  auto vic = server.make_user("Vic", "vic@example.com");
  auto eve = server.make_user("Eve", "eve@example.com");
  // Eve is not added to the team, which makes her the outsider below.
  add_member(server, ada, team, bob, "admin");
  add_member(server, ada, team, ed, "editor");
  add_member(server, ada, team, vic, "viewer");
  struct Case {
    std::string who;
    std::string token;
    int want;
  };
  // The refusals differ: a viewer belongs to the team and gets 403, an outsider gets 404, and a
  // request without a token gets 401.
  const Case cases[] = {{"owner", ada.token, 200},  {"admin", bob.token, 200},    {"editor", ed.token, 200},
                        {"viewer", vic.token, 403}, {"outsider", eve.token, 404}, {"no token", "", 401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    auto reply = server.post("export_workspace", {{"workspace_id", team}}, c.token);
    EXPECT_EQ(reply.status, c.want) << reply.raw;
    // A refusal must carry a message as text, whatever its wording.
    if (c.want != 200) {
      EXPECT_TRUE(reply.body["message"].is_string());
    }
  }
}

TEST_F(BackupsTest, AFilesVariablesBecomeAnEnvironment) {
  // This has to come before the table of cases, because building the table already reads a fixture
  // file.
  VELMORA_SKIP_WITHOUT(kImportFiles);
  struct Case {
    std::string name;
    json body;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"collection variables",
       {{"data", json::parse(kShop)}},
       {"Globals:", "Shop: baseUrl=https://shop.example page=1"}},
      {"OpenAPI servers",
       {{"text",
         "openapi: 3.0.0\ninfo: {title: Pets}\nservers: [{url: 'https://{region}.pets.example/v1', variables: "
         "{region: {default: eu}}}]\npaths: {/pets: {get: {summary: List}}}\n"}},
       {"Globals:", "Pets: baseUrl=https://eu.pets.example/v1"}},
      {"Swagger host",
       {{"data", json::parse(fixture("oai-v2.0-petstore.json"))}},
       {"Globals:", "Swagger Petstore: baseUrl=http://petstore.swagger.io/v1"}},
      {"no variables", {{"data", {{"info", {{"name", "Bare"}}}, {"item", json::array()}}}}, {"Globals:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto workspace = make_team(server, ada, c.name);
    // The cases are const, so the workspace id goes into a copy.
    json body = c.body;
    body["workspace_id"] = workspace;
    auto reply = server.post("import_store", body, ada.token);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(drawn_environments(workspace), c.want);
  }
}

// Folders and requests of a collection file, and its variables.
void count_file(const json& items, std::size_t& requests) {
  // A folder is not counted itself, only the requests inside it at any depth. The count is added
  // to and never reset, so the caller has to start it at zero.
  for (const auto& item : items) {
    if (item.contains("item"))
      count_file(item["item"], requests);
    else if (item.contains("request"))
      ++requests;
  }
}

// The list holds folders and requests side by side, so the type picks out the requests. It covers
// the whole workspace, which equals one file's count only when a single file was imported there.
std::size_t count_stored_requests(const BackendProcess& server, const TestUser& user, std::int64_t workspace_id) {
  auto list = server.post("collection_list", {{"workspace_id", workspace_id}}, user.token);
  std::size_t n = 0;
  for (const auto& item : list.body["data"]["items"]) n += item["type"] == "request";
  return n;
}

TEST_F(BackupsTest, EveryRealWorldFileImportsWhole) {
  VELMORA_SKIP_WITHOUT(kImportFiles);
  for (const auto& path : import_fixture_files()) {
    std::string name = path.filename().string();
    SCOPED_TRACE(name);
    std::string text = fixture(name);
    // Each file gets a workspace of its own, so the counts below belong to that file alone.
    auto workspace = make_team(server, ada, name.substr(0, 90));
    bool json_file = path.extension() == ".json";

    // Environment files skip the import action and the request counts; they end at the continue.
    if (name.find(".environment.") != std::string::npos) {
      // The client reads environment files itself and stores their rows as they are.
      json file = json::parse(text);
      // Starts as an array so that a file without values sends an empty list and not null.
      json variables = json::array();
      // Brings each row to the stored shape: a value that is not text is written out as JSON, so
      // 8080 becomes "8080", any type but "secret" becomes "default", and a missing flag means
      // enabled.
      for (const auto& v : file["values"]) {
        variables.push_back({{"key", v["key"]},
                             {"value", v["value"].is_string() ? v["value"].get<std::string>() : v["value"].dump()},
                             {"type", v.value("type", "default") == "secret" ? "secret" : "default"},
                             {"enabled", v.value("enabled", true)}});
      }
      auto stored = environment(workspace, file["name"], variables);
      EXPECT_EQ(stored["variables"].size(), file["values"].size());
      continue;
    }

    auto reply = server.post("import_store",
                             json_file ? json{{"workspace_id", workspace}, {"data", json::parse(text)}}
                                       : json{{"workspace_id", workspace}, {"text", text}},
                             ada.token);
    // Cut to 300 characters, since a reply about a large file would flood the failure output.
    ASSERT_EQ(reply.status, 200) << reply.raw.substr(0, 300);
    EXPECT_EQ(reply.body["data"]["collections"].size(), 1u);
    std::size_t stored = count_stored_requests(server, ada, workspace);
    EXPECT_GT(stored, 0u);
    // The exact count is possible only for files laid out as the "item" tree that count_file
    // walks. Other formats are held just to one collection and at least one request.
    if (name.find(".collection.") != std::string::npos || name == "newman-sample-collection.json") {
      json file = json::parse(text);
      std::size_t requests = 0;
      count_file(file["item"], requests);
      EXPECT_EQ(stored, requests);
      // Only variables with a text key are counted, as those are the ones expected to be stored.
      std::size_t variables = 0;
      for (const auto& v : file.value("variable", json::array()))
        variables += v.contains("key") && v["key"].is_string();
      auto envs =
          server.post("environment_list", {{"workspace_id", workspace}}, ada.token).body["data"]["environments"];
      // Without variables no environment is made, which leaves the globals alone in the list.
      if (variables == 0) {
        EXPECT_EQ(envs.size(), 1u);
      } else {
        // Fatal, because the next line reads the second entry. The globals take index 0, so the
        // file's environment is at index 1.
        ASSERT_EQ(envs.size(), 2u);
        EXPECT_EQ(envs[1]["variable_count"], variables);
      }
    }
  }
}

}  // namespace
}  // namespace velmora::backend::testing
