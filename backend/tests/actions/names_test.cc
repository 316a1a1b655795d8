// Names are one line of text, against the real server: collections, folders, requests,
// environments and variables lose their C0 control characters and DEL, whether they are
// saved by an action or arrive in an imported file, and a name of nothing else is refused.
#include <gtest/gtest.h>

#include <string>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// Sends one table of awkward names through the ways a name can enter the server and compares what
// comes back with the cleaned form. The same cases feed the test of the store actions and the test
// of imported files, so both paths are held to one rule. A third test covers the name that has
// nothing left after cleaning, which must be refused and leave no row behind. Most calls go
// through the fixture's `ok`, which expects success and hands back the `data` part.
struct Case {
  const char* what;
  std::string given;
  std::string stored;
};

// Control characters are dropped, not replaced by a space, so CR and LF leave `LineSet-Cookie` in
// one piece, and of an escape sequence only the ESC goes while `[31m` stays. The length 6 is
// needed because a plain literal would end at the NUL, after `Us`. In the tab case spaces sit
// inside the outer controls: trimming has to come after the removal, or they would remain. UTF-8
// bytes outside ASCII are untouched.
const Case kCases[] = {
    {"NUL", std::string("Us\0ers", 6), "Users"},
    {"an escape sequence", "\x1b[31mRed\x1b[0m", "[31mRed[0m"},
    {"CR and LF", "Line\r\nSet-Cookie: x=1", "LineSet-Cookie: x=1"},
    {"DEL", "De\x7fl", "Del"},
    {"a tab, and controls around spaces", "\x01 Tab\there \x02", "Tabhere"},
    {"plain UTF-8 stays", "Café ✓", "Café ✓"},
};

// Just enough of a request to be saved; nothing in these tests sends it.
json request_to(const std::string& url) {
  return {{"method", "GET"}, {"url", url}, {"headers", json::array()}, {"body", {{"mode", "none"}}}};
}

// Each test gets its own fixture object, and with it a new server process, owner and team.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = server.make_user("Olga", "olga@example.com");
    team = make_team(server, owner, "Team");
  }

  // A failure is recorded but does not stop the test, since a function that returns a value cannot
  // use ASSERT. The action's name is added to the output because one test makes many such calls.
  json ok(const std::string& action, const json& body) const {
    auto reply = server.post(action, body, owner.token);
    EXPECT_EQ(reply.status, 200) << action << ": " << reply.raw;
    return reply.body["data"];
  }

  BackendProcess server;
  TestUser owner;
  std::int64_t team = 0;
};

TEST_F(NamesTest, EveryStoreKeepsNamesOnOneLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    json collection = ok("collection_store", {{"workspace_id", team}, {"name", c.given}});
    EXPECT_EQ(collection["name"], c.stored);
    const std::int64_t id = collection["id"];
    // The name is changed to "Old" first, so that the next call has to write the cleaned name
    // again. Without this step the collection would already have it, and a rename that did nothing
    // would pass.
    EXPECT_EQ(ok("collection_store", {{"id", id}, {"name", "Old"}, {"force", true}})["name"], "Old");
    EXPECT_EQ(ok("collection_store", {{"id", id}, {"name", c.given}, {"force", true}})["name"], c.stored);

    json folder = ok("collection_item_store",
                     {{"collection_id", id}, {"parent_id", nullptr}, {"type", "folder"}, {"name", c.given}});
    EXPECT_EQ(folder["name"], c.stored);
    json request = ok("collection_item_store", {{"collection_id", id},
                                                {"parent_id", folder["id"]},
                                                {"type", "request"},
                                                {"name", c.given},
                                                {"request", request_to("http://127.0.0.1:1/")}});
    EXPECT_EQ(request["name"], c.stored);
    // Read back by another action, to show that the cleaned name was stored and not only echoed in
    // the reply to the save.
    EXPECT_EQ(ok("collection_item_data", {{"id", request["id"]}})["name"], c.stored);

    json environment = ok(
        "environment_store",
        {{"workspace_id", team},
         {"name", c.given},
         {"variables",
          json::array(
              {{{"key", c.given}, {"value", c.given}, {"type", "default"}, {"enabled", true}, {"description", ""}}})}});
    EXPECT_EQ(environment["name"], c.stored);
    json detail = ok("environment_data", {{"id", environment["id"]}});
    // The variable was sent with the same text as key and as value, so the two checks show that
    // only the key is cleaned.
    EXPECT_EQ(detail["variables"][0]["key"], c.stored);
    // Values are not names: they keep what they were given.
    EXPECT_EQ(detail["variables"][0]["value"], c.given);
    ok("environment_delete", {{"id", environment["id"]}});
  }
}

TEST_F(NamesTest, ImportedNamesLoseTheirControlCharacters) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const json request = {{"type", "request"},
                          {"name", c.given},
                          {"request", request_to("http://127.0.0.1:1/")},
                          {"examples", json::array({{{"name", c.given}, {"status", 200}, {"body", ""}}})}};
    // The same raw name stands at each level: collection, folder, request, example, environment
    // and variable key. Cleaning that missed one level of the file would show below.
    const json backup = {
        {"format", "velmora-backup"},
        {"version", 1},
        {"workspace", {{"name", "Old"}}},
        {"collections",
         json::array({{{"name", c.given},
                       {"items", json::array({{{"type", "folder"}, {"name", c.given}, {"items", {request}}}})}}})},
        {"environments",
         json::array({{{"name", c.given},
                       {"scope", "environment"},
                       {"variables", json::array({{{"key", c.given}, {"value", "v"}, {"type", "default"}}})}}})}};
    json imported = ok("import_store", {{"workspace_id", team}, {"data", backup}});
    ASSERT_EQ(imported["collections"].size(), 1u);

    json tree = ok("collection_list", {{"workspace_id", team}});
    // The list covers the whole workspace, so the imported collection is picked out by its id.
    for (const json& record : tree["collections"]) {
      if (record["id"] == imported["collections"][0]) {
        EXPECT_EQ(record["name"], c.stored);
      }
    }
    int checked = 0;
    for (const json& item : tree["items"]) {
      if (item["collection_id"] != imported["collections"][0]) continue;
      EXPECT_EQ(item["name"], c.stored);
      if (item["type"] == "request") {
        // Examples are not part of the list, so the request is read on its own to reach the
        // example's name.
        EXPECT_EQ(ok("collection_item_data", {{"id", item["id"]}})["examples"][0]["name"], c.stored);
      }
      ++checked;
    }
    // One folder and one request. Without the count, an import that lost its items would pass,
    // because the loop would have nothing to compare.
    EXPECT_EQ(checked, 2);
    json environment = ok("environment_data", {{"id", imported["environments"][0]}});
    EXPECT_EQ(environment["name"], c.stored);
    EXPECT_EQ(environment["variables"][0]["key"], c.stored);
    ok("collection_delete", {{"id", imported["collections"][0]}});
    ok("environment_delete", {{"id", imported["environments"][0]}});
  }
}

TEST_F(NamesTest, ANameOfControlCharactersAloneIsRefused) {
  // There is no NUL in this literal, so all five characters reach the server, and none of them
  // survives the cleaning.
  const std::string nothing = "\x01\x1b\r\n\x7f";
  auto collection = server.post("collection_store", {{"workspace_id", team}, {"name", nothing}}, owner.token);
  EXPECT_EQ(collection.status, 422) << collection.raw;
  EXPECT_EQ(collection.body["errors"].contains("name"), true);
  auto environment = server.post(
      "environment_store", {{"workspace_id", team}, {"name", nothing}, {"variables", json::array()}}, owner.token);
  EXPECT_EQ(environment.status, 422) << environment.raw;
  EXPECT_EQ(environment.body["message"], "Give the environment a name (at most 100 characters).");
  // The refused save must not have left a row. This test creates no other collection, so the whole
  // table can be counted.
  EXPECT_EQ(server.sql("SELECT count(*) FROM collections"), "0");
}

}  // namespace
}  // namespace velmora::backend::testing
