// Collections against the real server: a collection's life from creation to deletion,
// partial renames, versions and conflicts, the field rules, duplicates and cascades.
#include <gtest/gtest.h>

#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

// Ada owns the team and Grace is an editor in it, so the tests can let one of them save over the
// other and see whose name the record carries. Checks go through the actions where the API can
// show the result, and through count where rows must be gone from the tables.
class CollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    grace = server.make_user("Grace", "grace@example.com");
    team = make_team(server, ada, "Shop team");
    add_member(server, ada, team, grace, "editor");
  }

  // The result is the text the database gives, so it is compared with "0" or "4" and not with a
  // number. The whole table is counted, which works because each test has a server of its own.
  std::string count(const std::string& table) const { return *server.sql("SELECT count(*) FROM " + table); }

  BackendProcess server;
  TestUser ada, grace;
  std::int64_t team = 0;
};

TEST_F(CollectionsTest, ACollectionFromCreationToDeletion) {
  // The spaces around the name are there to be trimmed; the record below must hold "Shop API".
  auto created = server.post("collection_store", {{"workspace_id", team}, {"name", "  Shop API  "}}, ada.token);
  // ASSERT rather than EXPECT, because the steps that follow need the id from this reply and would
  // only fail in confusing ways without it.
  ASSERT_EQ(created.status, 200) << created.raw;
  auto id = created.body["data"]["id"].get<std::int64_t>();
  // Comparing the whole object also fails when a field is added or left out. Settings that were
  // not sent come back as null, and the version starts at 1.
  EXPECT_EQ(created.body["data"], nlohmann::json({{"id", id},
                                                  {"name", "Shop API"},
                                                  {"description", nullptr},
                                                  {"auth", nullptr},
                                                  {"scripts", nullptr},
                                                  {"version", 1},
                                                  {"forked_from_id", nullptr},
                                                  {"updated_by_name", "Ada"}}));

  // The settings save: everything, with the version last loaded.
  nlohmann::json auth = {{"type", "bearer"}, {"bearer", {{"token", "{{token}}"}}}};
  auto saved = server.post("collection_store",
                           {{"id", id},
                            {"name", "Shop API"},
                            {"description", "# Shop"},
                            {"auth", auth},
                            {"scripts", {{"pre", "pm.x = 1;"}, {"test", ""}}},
                            {"version", 1},
                            {"force", false}},
                           grace.token);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.body["data"]["version"], 2);
  EXPECT_EQ(saved.body["data"]["auth"], auth);
  // Ada created the collection, but the name follows whoever saved last.
  EXPECT_EQ(saved.body["data"]["updated_by_name"], "Grace");

  // A rename sends only the name: it raises the version by one and keeps the rest.
  auto renamed = server.post("collection_store", {{"id", id}, {"name", "Shop"}, {"force", true}}, ada.token);
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["data"]["version"], 3);
  EXPECT_EQ(renamed.body["data"]["name"], "Shop");
  EXPECT_EQ(renamed.body["data"]["description"], "# Shop");
  EXPECT_EQ(renamed.body["data"]["auth"], auth);
  EXPECT_EQ(renamed.body["data"]["scripts"], nlohmann::json({{"pre", "pm.x = 1;"}, {"test", ""}}));

  // A save of version 2 meets Ada's rename: 409 with the current record, nothing stored.
  auto stale =
      server.post("collection_store",
                  {{"id", id}, {"name", "Old"}, {"auth", nullptr}, {"version", 2}, {"force", false}}, grace.token);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["code"], "version_conflict");
  EXPECT_EQ(stale.body["message"], "Ada saved a newer version of the collection \"Shop\".");
  // The conflict carries the record as the rename left it, so a client can show the newer state
  // without another call. The read after it shows that neither the name nor the null auth of the
  // refused save was kept.
  EXPECT_EQ(stale.body["data"], renamed.body["data"]);
  EXPECT_EQ(server.post("collection_data", {{"id", id}}, grace.token).body["data"], renamed.body["data"]);
  // Forced, the same save goes through; null clears the auth.
  auto forced =
      server.post("collection_store", {{"id", id}, {"name", "Old"}, {"auth", nullptr}, {"version", 2}, {"force", true}},
                  grace.token);
  ASSERT_EQ(forced.status, 200) << forced.raw;
  // The version rises from the stored 3, not from the 2 in the body, so it becomes 4. A missing
  // key and a null differ: description was not sent and stays, auth was sent as null and is
  // cleared.
  EXPECT_EQ(forced.body["data"]["version"], 4);
  EXPECT_EQ(forced.body["data"]["auth"], nullptr);
  EXPECT_EQ(forced.body["data"]["description"], "# Shop");

  // A request inside a folder, with an example of its own, gives the deletion further down several
  // levels to clear.
  auto folder = new_item(server, ada, id, 0, "folder", "Users");
  auto request = new_item(server, ada, id, folder, "request", "List");
  ASSERT_EQ(
      server.post("example_store", {{"item_id", request}, {"name", "Success"}, {"status", 200}}, ada.token).status,
      200);
  auto list = server.post("collection_list", {{"workspace_id", team}}, grace.token).body["data"];
  ASSERT_EQ(list["collections"].size(), 1u);
  // Adding items and an example leaves the collection's own record as the forced save returned it,
  // version included.
  EXPECT_EQ(list["collections"][0], forced.body["data"]);
  EXPECT_EQ(list["items"].size(), 2u);

  ASSERT_EQ(server.post("collection_delete", {{"id", id}}, grace.token).status, 200);
  EXPECT_EQ(server.post("collection_data", {{"id", id}}, ada.token).status, 404);
  // The tables are counted directly, because the list could not show rows left behind by a
  // collection that no longer exists.
  EXPECT_EQ(count("collection_items"), "0");
  EXPECT_EQ(count("collection_examples"), "0");
  EXPECT_EQ(server.post("collection_list", {{"workspace_id", team}}, ada.token).body["data"],
            nlohmann::json({{"collections", nlohmann::json::array()}, {"items", nlohmann::json::array()}}));
}

TEST_F(CollectionsTest, StoreRefusesBadFieldsAndChangesNothing) {
  auto id = new_collection(server, ada, team, "Shop API");
  // One character past the limit of 150.
  std::string long_name(151, 'x');
  struct Case {
    std::string_view name;
    nlohmann::json body;
    int status;
    // The field is the key expected under errors. It is empty for the 404 cases, where a record is
    // missing and no single field is to blame.
    std::string field, message;
  };
  // Each body breaks one rule and is valid otherwise, because the message is matched exactly.
  // Updates therefore send force as true, so that the missing version is not what gets refused;
  // only the cases about version and force themselves differ.
  const Case cases[] = {
      {"no name on create",
       {{"workspace_id", team}},
       422,
       "name",
       "Give the collection a name (at most 150 characters)."},
      {"a blank name",
       {{"workspace_id", team}, {"name", "   "}},
       422,
       "name",
       "Give the collection a name (at most 150 characters)."},
      {"151 characters",
       {{"id", id}, {"name", long_name}, {"force", true}},
       422,
       "name",
       "Give the collection a name (at most 150 characters)."},
      {"a name that is a number", {{"workspace_id", team}, {"name", 5}}, 422, "name", "The name field must be text."},
      {"no workspace", {{"name", "X"}}, 422, "workspace_id", "The workspace id field is required."},
      {"auth as text",
       {{"id", id}, {"auth", "bearer"}, {"force", true}},
       422,
       "auth",
       "The auth field must be an object or null."},
      {"scripts as a list",
       {{"id", id}, {"scripts", nlohmann::json::array()}, {"force", true}},
       422,
       "scripts",
       "The scripts field must be an object or null."},
      {"no version unforced", {{"id", id}, {"name", "X"}}, 422, "version", "The version field is required."},
      {"force as text",
       {{"id", id}, {"name", "X"}, {"force", "yes"}, {"version", 1}},
       422,
       "force",
       "The force field must be true or false."},
      {"an id of nothing",
       {{"id", 999}, {"name", "X"}, {"force", true}},
       404,
       "",
       "This collection does not exist, or you do not have access to it."},
      {"a workspace of nobody",
       {{"workspace_id", 999}, {"name", "X"}},
       404,
       "",
       "This workspace does not exist, or you are not a member of it."},
  };
  // One comparison around the whole loop covers creations and updates alike: no case may add a
  // collection or touch the existing one.
  auto before = server.post("collection_list", {{"workspace_id", team}}, ada.token).body;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("collection_store", c.body, ada.token);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body["message"], c.message);
    if (!c.field.empty()) {
      // Each field has a list of messages under errors, and its first entry repeats the message of
      // the reply.
      EXPECT_EQ(reply.body["errors"][c.field][0], c.message);
    }
  }
  EXPECT_EQ(server.post("collection_list", {{"workspace_id", team}}, ada.token).body, before);
}

TEST_F(CollectionsTest, AuthAndScriptsComeBackInTheOrderTheyWereSent) {
  auto id = new_collection(server, ada, team, "Shop API");
  // The body is written by hand because nlohmann::json sorts object keys, so a body built with it
  // could not show whether the order is kept. The keys are out of alphabetical order at two
  // depths: type, zeta, alpha outside and b, a inside.
  std::string body =
      R"({"id":)" + std::to_string(id) +
      R"(,"force":true,"auth":{"type":"none","zeta":1,"alpha":{"b":2,"a":1}},"scripts":{"test":"t","pre":"p"}})";
  auto saved =
      server.post_raw("/api/collection_store", body, "application/json", {{"Authorization", "Bearer " + ada.token}});
  ASSERT_EQ(saved.status, 200) << saved.raw;
  // The raw reply is searched for the same reason, as parsing it would lose the order. The text
  // must match exactly, with no spaces between the tokens and scripts directly after auth.
  EXPECT_NE(saved.raw.find(R"("auth":{"type":"none","zeta":1,"alpha":{"b":2,"a":1}},"scripts":{"test":"t","pre":"p"})"),
            std::string::npos)
      << saved.raw;
}

TEST_F(CollectionsTest, ADuplicateCopiesTheWholeTreeWithItsExamples) {
  auto id = new_collection(server, ada, team, "Shop API");
  ASSERT_EQ(server
                .post("collection_store",
                      {{"id", id}, {"description", "Docs"}, {"auth", {{"type", "basic"}}}, {"force", true}}, ada.token)
                .status,
            200);
  // Three levels with the example at the deepest one, and a second item at the top: a copy that
  // stopped at the first level or lost the order would show in the drawn tree.
  auto users = new_item(server, ada, id, 0, "folder", "Users");
  auto inner = new_item(server, ada, id, users, "folder", "Admins");
  auto list = new_item(server, ada, id, inner, "request", "List admins");
  new_item(server, ada, id, 0, "request", "Health");
  ASSERT_EQ(server
                .post("example_store",
                      {{"item_id", list},
                       {"name", "Found"},
                       {"status", 200},
                       {"content_type", "application/json"},
                       {"headers", {{{"key", "X-A"}, {"value", "1"}}}},
                       {"body", "[]"}},
                      ada.token)
                .status,
            200);

  auto copy = server.post("collection_duplicate", {{"id", id}}, grace.token);
  ASSERT_EQ(copy.status, 200) << copy.raw;
  EXPECT_EQ(copy.body["data"]["name"], "Shop API copy");
  EXPECT_EQ(copy.body["data"]["description"], "Docs");
  EXPECT_EQ(copy.body["data"]["auth"], nlohmann::json({{"type", "basic"}}));
  // The save above raised the original past version 1; the copy starts over.
  EXPECT_EQ(copy.body["data"]["version"], 1);
  EXPECT_EQ(drawn_tree(server, ada, team),
            (std::vector<std::string>{"Shop API", "  Users", "    Admins", "      List admins", "  Health",
                                      "Shop API copy", "  Users", "    Admins", "      List admins", "  Health"}));
  // The copied request has the same name as the original, so it is found by the name together with
  // a different id. The query gives text, which stoll turns into the number the action expects.
  auto copied_list =
      *server.sql("SELECT id FROM collection_items WHERE name = 'List admins' AND id <> " + std::to_string(list));
  auto detail = server.post("collection_item_data", {{"id", std::stoll(copied_list)}}, ada.token).body["data"];
  ASSERT_EQ(detail["examples"].size(), 1u);
  EXPECT_EQ(detail["examples"][0]["headers"], nlohmann::json::array({{{"key", "X-A"}, {"value", "1"}}}));
  // This test never sets a URL; it is the one new_item gives a request, built from the item's
  // name.
  EXPECT_EQ(detail["request"]["url"], "https://example.com/List admins");

  // Deleting the original leaves the copy whole.
  ASSERT_EQ(server.post("collection_delete", {{"id", id}}, ada.token).status, 200);
  // Before the deletion there were eight items and two examples, half of them in the copy. A
  // copied row still tied to the original's tree would be gone as well and lower these counts.
  EXPECT_EQ(count("collection_items"), "4");
  EXPECT_EQ(count("collection_examples"), "1");
}

}  // namespace
}  // namespace velmora::backend::testing
