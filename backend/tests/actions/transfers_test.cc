// Import and export against the real server: files in by data and by text, the tree
// they make, exports that read back to the same file under an id of their own, roles,
// refusals and secrets.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

// Each test sends a document to import_store, either as parsed JSON under "data" or as a string
// under "text", and judges the outcome by the reply, by the tree drawn_tree returns and by SQL
// counts. Exports start from a collection id taken from the import reply, from only_collection or
// from collection_store. The fixture sets up three standings towards one team: its maker, a viewer
// and a person outside it. The counts cover whole tables, so they hold only because every test
// begins with its own server.
constexpr const char* kCollectionFile = R"({
  "info": {"name": "Shop", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "literal-secret-token"}]},
  "item": [
    {"id": 4242, "name": "Orders", "item": [
      {"name": "Create", "request": {"method": "POST", "url": "{{baseUrl}}/orders",
        "body": {"mode": "raw", "raw": "{}", "options": {"raw": {"language": "json"}}},
        "auth": {"type": "basic", "basic": [{"key": "username", "value": "me"}, {"key": "password", "value": "pw"}]}},
       "response": [{"name": "Made", "code": 201, "header": [{"key": "Content-Type", "value": "application/json"}],
                     "body": "{\"id\": 1}"}]}]},
    {"name": "Health", "request": "{{baseUrl}}/health"}
  ]
})";

// In the resulting tree the title names the collection, the tag becomes a folder and the summary
// names the request. The raw string opens directly with "openapi", so the text has no blank first
// line.
constexpr const char* kOpenApi = R"(openapi: 3.0.0
info: {title: Pets}
paths:
  /pets:
    get: {tags: [pets], summary: List pets, responses: {'200': {description: OK}}}
)";

// GoogleTest builds a new fixture object for each TEST_F, so each test gets its own server member
// and nothing imported by one is seen by another.
class TransfersTest : public ::testing::Test {
 protected:
  // The order matters: the team needs Ada's token, and adding Vic needs the team's id. Eve is
  // deliberately left out of the team, which makes her the outsider in the refusal tests.
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    vic = server.make_user("Vic", "vic@example.com");
    eve = server.make_user("Eve", "eve@example.com");
    team = make_team(server, ada, "Shop team");
    add_member(server, ada, team, vic, "viewer");
  }

  // Call this only while the team holds exactly one collection. ASSERT_EQ cannot be used in a
  // function that returns a value, so a wrong count is recorded and the read of element 0 still
  // follows.
  std::int64_t only_collection() {
    auto list = server.post("collection_list", {{"workspace_id", team}}, ada.token);
    EXPECT_EQ(list.body["data"]["collections"].size(), 1u) << list.raw;
    return list.body["data"]["collections"][0]["id"].get<std::int64_t>();
  }

  BackendProcess server;
  TestUser ada, vic, eve;
  std::int64_t team = 0;
};

TEST_F(TransfersTest, ACollectionFileImportsAndExportsToTheSameFile) {
  auto imported = server.post("import_store",
                              {{"workspace_id", team}, {"data", nlohmann::json::parse(kCollectionFile)}}, ada.token);
  ASSERT_EQ(imported.status, 200) << imported.raw;
  // Create and Health are the two requests and Orders is the one folder. Health is written in the
  // file as a bare URL string and still counts as a request.
  EXPECT_EQ(imported.body["message"], "Imported 1 collection with 2 requests in 1 folder.");
  EXPECT_EQ(drawn_tree(server, ada, team), (std::vector<std::string>{"Shop", "  Orders", "    Create", "  Health"}));
  // The id is read here because the second import below gives the team two collections, after
  // which only_collection would fail.
  std::int64_t id = only_collection();
  EXPECT_EQ(imported.body["data"]["collections"], nlohmann::json::array({id}));
  // The folder carries the id 4242 in the file. Finding no such row shows that ids in a file are
  // not taken over as database ids.
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collection_items WHERE id = 4242"), "0");

  // Vic exports here, so the viewer role is enough to export although it is refused an import.
  auto exported = server.post("export_collection", {{"collection_id", id}}, vic.token);
  ASSERT_EQ(exported.status, 200) << exported.raw;
  const auto& file = exported.body["data"];
  EXPECT_EQ(file["info"]["schema"], "https://schema.getpostman.com/json/collection/v2.1.0/collection.json");
  EXPECT_EQ(file["item"][0]["item"][0]["response"][0]["code"], 201);
  // Literal credentials never leave the workspace in a file.
  EXPECT_EQ(exported.raw.find("literal-secret-token"), std::string::npos);
  // The quotes are part of the search, so only a complete JSON string "pw" counts and not the two
  // letters inside some longer word.
  EXPECT_EQ(exported.raw.find("\"pw\""), std::string::npos);

  // Export → import → export gives the same file.
  auto again = server.post("import_store", {{"workspace_id", team}, {"data", file}}, ada.token);
  ASSERT_EQ(again.status, 200) << again.raw;
  // The new id comes from the reply, since the team now holds both the original and its copy.
  auto second_id = again.body["data"]["collections"][0].get<std::int64_t>();
  auto second = server.post("export_collection", {{"collection_id", second_id}}, ada.token);
  // These are copies, because `file` is a const reference into the first reply. The file id is new
  // for every export, so it has to be erased from both sides or the comparison could never
  // succeed.
  nlohmann::json a = file, b = second.body["data"];
  a["info"].erase("_postman_id");
  b["info"].erase("_postman_id");
  EXPECT_EQ(a, b);
}

// Files from two installations meet elsewhere: no two exports may share the file's id.
TEST_F(TransfersTest, EveryExportedCollectionHasARandomVersion4Id) {
  std::vector<std::int64_t> ids;
  for (const char* name : {"Shop", "Billing"}) {
    auto made = server.post("collection_store", {{"workspace_id", team}, {"name", name}}, ada.token);
    ASSERT_EQ(made.status, 200) << made.raw;
    ids.push_back(made.body["data"]["id"].get<std::int64_t>());
  }
  // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the variant.
  // Only lower-case digits match.
  const std::regex version4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  // The first collection is exported twice, so three distinct ids show that the id belongs to the
  // export and not to the collection.
  for (std::int64_t id : {ids[0], ids[1], ids[0]}) {
    auto exported = server.post("export_collection", {{"collection_id", id}}, ada.token);
    ASSERT_EQ(exported.status, 200) << exported.raw;
    const std::string file_id = exported.body["data"]["info"]["_postman_id"];
    EXPECT_TRUE(std::regex_match(file_id, version4)) << file_id;
    // insert reports false in `second` when the set already holds the id.
    EXPECT_TRUE(seen.insert(file_id).second) << file_id << " came twice";
  }
}

TEST_F(TransfersTest, YamlTextImports) {
  auto imported = server.post("import_store", {{"workspace_id", team}, {"text", kOpenApi}}, ada.token);
  ASSERT_EQ(imported.status, 200) << imported.raw;
  EXPECT_EQ(drawn_tree(server, ada, team), (std::vector<std::string>{"Pets", "  pets", "    List pets"}));
}

TEST_F(TransfersTest, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    // Points at a user of the fixture, whose token is read when the case runs.
    const TestUser* user;
    nlohmann::json body;
    int want_status;
    // An empty text means that the message is not compared.
    std::string want_message;
  };
  // A viewer gets 403, while an outsider gets 404 with words that do not reveal whether the
  // workspace exists. In the alias case each line multiplies the one before by ten: a stands for
  // 10 values, b for 100 and g for 10,000,000, so a short text passes the limit of 1,000,000 once
  // its aliases are counted in full.
  const Case cases[] = {
      {"viewer",
       &vic,
       {{"workspace_id", team}, {"text", kOpenApi}},
       403,
       "Your role in this workspace does not allow this."},
      {"outsider",
       &eve,
       {{"workspace_id", team}, {"text", kOpenApi}},
       404,
       "This workspace does not exist, or you are not a member of it."},
      {"unknown format",
       &ada,
       {{"workspace_id", team}, {"data", {{"hello", "world"}}}},
       422,
       "This file is not a format Velmora can import."},
      {"external reference only",
       &ada,
       {{"workspace_id", team},
        {"text", "openapi: 3.0.0\ninfo: {title: T}\npaths: {$ref: 'http://127.0.0.1:1/p.yaml'}\n"}},
       200,
       ""},
      {"alias bomb",
       &ada,
       {{"workspace_id", team},
        {"text",
         "a: &a [x,x,x,x,x,x,x,x,x,x]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a,*a]\nc: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b,*b]\n"
         "d: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c,*c]\ne: &e [*d,*d,*d,*d,*d,*d,*d,*d,*d,*d]\n"
         "f: &f [*e,*e,*e,*e,*e,*e,*e,*e,*e,*e]\ng: &g [*f,*f,*f,*f,*f,*f,*f,*f,*f,*f]\n"}},
       422,
       "The file holds more than 1,000,000 values; an import is limited to that."},
      {"nothing sent", &ada, {{"workspace_id", team}}, 422, "Send the file's JSON as data, or its text as text."},
  };
  // All cases run against the same server without a reset, so the count after the loop covers
  // everything they left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("import_store", c.body, c.user->token);
    EXPECT_EQ(reply.status, c.want_status) << reply.raw;
    if (!c.want_message.empty()) {
      EXPECT_EQ(reply.body["message"], c.want_message);
    }
  }
  // Only the file of references made a collection (empty, its paths not followed).
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collections"), "1");

  // 26 * 1024 * 1024 is 27,262,976 bytes, which is over 25 MB whether a megabyte is taken as
  // 1,000,000 or 1,048,576 bytes.
  std::string huge =
      "{\"workspace_id\": " + std::to_string(team) + ", \"text\": \"" + std::string(26 * 1024 * 1024, 'a') + "\"}";
  auto too_large =
      server.post_raw("/api/import_store", huge, "application/json", {{"Authorization", "Bearer " + ada.token}});
  EXPECT_EQ(too_large.status, 413);
  EXPECT_EQ(too_large.body["message"], "The file is too large to import: an import takes at most 25 MB.");
}

// A number past a double is refused as text that is not JSON, and as a body that is not JSON.
TEST_F(TransfersTest, NumbersPastADoubleAreRefusedLikeAnyTextThatIsNotJson) {
  struct Case {
    std::string name;
    std::string body;
    int want_status;
    std::string want_message;
  };
  const std::string id = std::to_string(team);
  // A double ends near 1.8e308. In the first text, {"":9e693}, the number fills characters 5 to 9,
  // and in the second 1e400 fills 50 to 54, so the reported position is the number's last digit.
  // Positions count the decoded text, without the backslashes of the outer body. Under "data" the
  // number is part of the body itself, hence 400 instead of 422.
  const Case cases[] = {
      {"text", R"({"workspace_id": )" + id + R"(, "text": "{\"\":9e693}"})", 422,
       "The file is not valid JSON: it breaks off or goes wrong at character 9."},
      {"text with a version past it",
       R"({"workspace_id": )" + id +
           R"(, "text": "{\"openapi\":\"3.0.3\",\"info\":{\"title\":\"T\",\"version\":1e400},\"paths\":{}}"})",
       422, "The file is not valid JSON: it breaks off or goes wrong at character 54."},
      {"data", R"({"workspace_id": )" + id + R"(, "data": {"": 9e693}})", 400, "The request body is not valid JSON."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bodies are sent as raw text because a JSON value built in the test could not hold 9e693
    // as a number.
    auto reply =
        server.post_raw("/api/import_store", c.body, "application/json", {{"Authorization", "Bearer " + ada.token}});
    EXPECT_EQ(reply.status, c.want_status) << reply.raw;
    // value() yields an empty string when the reply has no message, so the mismatch is reported
    // along with the raw reply.
    EXPECT_EQ(reply.body.value("message", ""), c.want_message) << reply.raw;
  }
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collections"), "0");
}

TEST_F(TransfersTest, ExportNeedsMembership) {
  auto imported = server.post("import_store",
                              {{"workspace_id", team}, {"data", nlohmann::json::parse(kCollectionFile)}}, ada.token);
  ASSERT_EQ(imported.status, 200);
  // Ada's token finds the id and Eve's token uses it, so the 404 is given for a collection that
  // does exist.
  auto outsider = server.post("export_collection", {{"collection_id", only_collection()}}, eve.token);
  EXPECT_EQ(outsider.status, 404);
  EXPECT_EQ(outsider.body["message"], "This collection does not exist, or you do not have access to it.");
}

}  // namespace
}  // namespace velmora::backend::testing
