// Folders, saved requests and examples against the real server: requests kept as
// sent, partial renames, two people saving the same request, the field rules,
// deletes that take their subtree, duplicates and examples outside the version.
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

// Exercises folders, requests and examples over HTTP against a real server process, with two users
// who may both edit one shared collection. Saves carry the version they were based on, or are
// forced; the tests follow that number through renames, conflicts, parallel saves and example
// changes. Results are checked by fetching the item or list again, at times byte for byte, and in
// a few places by querying the database directly.
class CollectionItemsTest : public ::testing::Test {
 protected:
  // The order matters: the team needs its owner, Grace needs an account before she can be added,
  // and the collection needs the team. As an editor, Grace can make the same saves as Ada.
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    grace = server.make_user("Grace", "grace@example.com");
    team = make_team(server, ada, "Shop team");
    add_member(server, ada, team, grace, "editor");
    collection = new_collection(server, ada, team, "Shop API");
  }

  // Fetches the item anew on each call, always as Ada. The status is not checked, so a failed read
  // shows up only as a mismatch in the caller's comparison.
  nlohmann::json item(std::int64_t id) const {
    return server.post("collection_item_data", {{"id", id}}, ada.token).body["data"];
  }

  BackendProcess server;
  TestUser ada, grace;
  std::int64_t team = 0;
  std::int64_t collection = 0;
};

// The client's new request, keys in its order, with a field the server does not know.
constexpr std::string_view kRequest =
    R"({"method":"POST","url":"{{base}}/users","params":[],"headers":[{"key":"A","value":"1","description":"","enabled":true}],)"
    R"("auth":{"type":"inherit"},"body":{"mode":"raw","raw":"{}","language":"json"},"scripts":{"pre":"","test":""},"x-extra":{"z":1,"a":2}})";

// Creates a request, then changes its documentation and its name in separate saves, checking after
// each that the fields not sent are still there.
TEST_F(CollectionItemsTest, ARequestIsKeptAsSentAndRenamedWithoutLosingIt) {
  // The body is put together as text because nlohmann::json sorts object keys, which would lose
  // the client's order before the request was even sent.
  std::string body = R"({"collection_id":)" + std::to_string(collection) +
                     R"(,"parent_id":null,"type":"request","name":"Create user","request":)" + std::string(kRequest) +
                     "}";
  auto created = server.post_raw("/api/collection_item_store", body, "application/json",
                                 {{"Authorization", "Bearer " + ada.token}});
  ASSERT_EQ(created.status, 200) << created.raw;
  // Searching the raw reply catches what a parsed comparison cannot, such as "z" and "a" inside
  // the unknown "x-extra" field changing places.
  EXPECT_NE(created.raw.find(R"("request":)" + std::string(kRequest)), std::string::npos) << created.raw;
  auto data = created.body["data"];
  auto id = data["id"].get<std::int64_t>();
  // The time depends on the clock, so only its shape is checked, for example 2026-03-05T10:00:00Z.
  EXPECT_TRUE(
      std::regex_match(data["updated_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  // The time cannot be known beforehand and the request was already compared as text, so both are
  // removed before the rest is compared as a whole.
  data.erase("updated_at");
  data.erase("request");
  // Comparing the whole object means a field added to the reply, or lost from it, fails here too.
  // The method stands beside the request, taken out of it.
  EXPECT_EQ(data, nlohmann::json({{"id", id},
                                  {"collection_id", collection},
                                  {"parent_id", nullptr},
                                  {"type", "request"},
                                  {"name", "Create user"},
                                  {"method", "POST"},
                                  {"sort_order", 0},
                                  {"version", 1},
                                  {"description", nullptr},
                                  {"examples", nlohmann::json::array()},
                                  {"updated_by_name", "Ada"}}));

  // Documentation saved, then a rename: the version goes up by exactly one each time,
  // and the rename leaves request and documentation alone.
  auto saved = server.post(
      "collection_item_store",
      {{"id", id}, {"name", "Create user"}, {"description", "Makes one."}, {"version", 1}, {"force", false}},
      ada.token);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.body["data"]["version"], 2);
  // A forced save needs no version. Only the name is sent, with spaces around it that have to be
  // trimmed, and it comes from Grace so that the change of author can be seen.
  auto renamed =
      server.post("collection_item_store", {{"id", id}, {"name", " Add user "}, {"force", true}}, grace.token);
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["data"]["version"], 3);
  EXPECT_EQ(renamed.body["data"]["name"], "Add user");
  EXPECT_EQ(renamed.body["data"]["description"], "Makes one.");
  EXPECT_EQ(renamed.body["data"]["method"], "POST");
  EXPECT_EQ(renamed.body["data"]["request"], nlohmann::json::parse(kRequest));
  // The stored text has to survive saves that do not send the request, with its key order intact.
  EXPECT_NE(renamed.raw.find(std::string(kRequest)), std::string::npos);
  EXPECT_EQ(renamed.body["data"]["updated_by_name"], "Grace");

  // A folder is created without a request and never shows one.
  auto folder = server.post(
      "collection_item_store",
      {{"collection_id", collection}, {"parent_id", nullptr}, {"type", "folder"}, {"name", "Users"}}, ada.token);
  ASSERT_EQ(folder.status, 200) << folder.raw;
  EXPECT_FALSE(folder.body["data"].contains("request"));
  // A folder still has the method field, as empty text, so readers of the list need not treat it
  // as missing.
  EXPECT_EQ(folder.body["data"]["method"], "");
  // The request created first took place 0 at the top level, so the folder follows at 1.
  EXPECT_EQ(folder.body["data"]["sort_order"], 1);
}

// Both saves start from the same version: the first goes through, the second is refused, and the
// same save sent again with force then replaces the first.
TEST_F(CollectionItemsTest, TwoPeopleSaveTheSameRequestAndOneWins) {
  auto id = new_item(server, ada, collection, 0, "request", "List users");
  // Read once and used for all three saves, so Ada's are out of date as soon as Grace's is stored.
  auto version = item(id)["version"];
  nlohmann::json adas = {{"method", "GET"}, {"url", "/ada"}};
  nlohmann::json graces = {{"method", "DELETE"}, {"url", "/grace"}};

  auto first = server.post("collection_item_store",
                           {{"id", id},
                            {"name", "By Grace"},
                            {"request", graces},
                            {"description", ""},
                            {"version", version},
                            {"force", false}},
                           grace.token);
  ASSERT_EQ(first.status, 200) << first.raw;
  auto second = server.post(
      "collection_item_store",
      {{"id", id}, {"name", "By Ada"}, {"request", adas}, {"description", ""}, {"version", version}, {"force", false}},
      ada.token);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.body["code"], "version_conflict");
  // The message names who saved last and uses the item's new name, not the one Ada knew or the one
  // she tried to give it.
  EXPECT_EQ(second.body["message"], "Grace saved a newer version of \"By Grace\".");
  // The refusal carries the item as Grace left it, so a client can show the newer state without
  // another request.
  EXPECT_EQ(second.body["data"], first.body["data"]);
  // Reading the item again shows that the refused save changed nothing.
  EXPECT_EQ(item(id), first.body["data"]);

  // Overwriting: the same save, forced, stores Ada's version one above Grace's.
  auto forced = server.post(
      "collection_item_store",
      {{"id", id}, {"name", "By Ada"}, {"request", adas}, {"description", ""}, {"version", version}, {"force", true}},
      ada.token);
  ASSERT_EQ(forced.status, 200) << forced.raw;
  // The new version counts on from the stored one, not from the one sent: with 1 sent by both,
  // Grace's save made it 2 and Ada's forced save makes it 3.
  EXPECT_EQ(forced.body["data"]["version"], first.body["data"]["version"].get<int>() + 1);
  EXPECT_EQ(forced.body["data"]["request"], adas);
  EXPECT_EQ(forced.body["data"]["method"], "GET");
  // The collection holds a single item, so the first entry of the list is this request.
  auto listed = server.post("collection_list", {{"workspace_id", team}}, grace.token).body["data"]["items"][0];
  EXPECT_EQ(listed["name"], "By Ada");
  EXPECT_EQ(listed["version"], forced.body["data"]["version"]);
}

// Saves that arrive together commit together; the version check still lets exactly one
// of those racing for one version through, and every save of its own request lands.
TEST_F(CollectionItemsTest, SavesArrivingTogetherLetOnePerVersionThrough) {
  auto id = new_item(server, ada, collection, 0, "request", "List users");
  // Twelve requests that nobody else saves. Each is still at version 1, which is the version its
  // one save sends.
  std::vector<std::int64_t> own;
  for (int i = 0; i < 12; ++i)
    own.push_back(new_item(server, ada, collection, 0, "request", "Own " + std::to_string(i)));
  auto version = item(id)["version"];

  // Both vectors get their full size before a thread starts. Each thread writes only to its own
  // element, so no lock is needed, and growing them later would break the references the threads
  // hold.
  std::vector<Reply> racing(12), separate(own.size());
  std::vector<std::thread> savers;
  // Starts 24 threads, alternating a save of the contested request with a save of a request of its
  // own, so that both kinds reach the server mixed together.
  for (std::size_t i = 0; i < racing.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run;
    // the rest outlives them and is captured by reference.
    savers.emplace_back([&, i] {
      // Even indexes save as Ada and odd ones as Grace, so the race runs between two accounts and
      // not only within one.
      racing[i] = server.post("collection_item_store",
                              {{"id", id}, {"name", "By " + std::to_string(i)}, {"version", version}, {"force", false}},
                              i % 2 ? grace.token : ada.token);
    });
    savers.emplace_back([&, i] {
      separate[i] = server.post(
          "collection_item_store",
          {{"id", own[i]}, {"name", "Saved " + std::to_string(i)}, {"version", 1}, {"force", false}}, ada.token);
    });
  }
  // All threads must have finished before the replies are read.
  for (auto& saver : savers) saver.join();

  // Pointers into the vector of replies, which keeps its size from here on.
  std::vector<const Reply*> won;
  for (const auto& reply : racing) {
    if (reply.status == 200) won.push_back(&reply);
  }
  // Fatal, since the next line takes the first winner and would have none to take if every save
  // had failed.
  ASSERT_EQ(won.size(), 1u);
  const auto& winner = won.front()->body["data"];
  EXPECT_EQ(winner["version"], version.get<int>() + 1);
  for (const auto& reply : racing) {
    // The winner is recognised by its address, as its content is also what the losers' replies
    // carry.
    if (&reply == won.front()) continue;
    EXPECT_EQ(reply.status, 409) << reply.raw;
    // Every loser must be shown the winner's item, so a refusal may not answer with the state from
    // before the winning save.
    EXPECT_EQ(reply.body["data"], winner);
  }
  EXPECT_EQ(item(id), winner);
  for (std::size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(separate[i].status, 200) << separate[i].raw;
    // These saves had no rival, so each must have gone from version 1 to 2 despite the race beside
    // them.
    EXPECT_EQ(separate[i].body["data"]["version"], 2);
    EXPECT_EQ(item(own[i])["name"], "Saved " + std::to_string(i));
  }
}

// Compares the raw answer of a save with the raw answer of a read straight after it, so a
// difference in key order, number format or escaping fails as well.
TEST_F(CollectionItemsTest, ASavesAnswerIsTheItemAsStored) {
  auto id = new_item(server, ada, collection, 0, "request", "List users");
  // With an example in place, the answer to a save has a filled list to reproduce and not just an
  // empty one.
  ASSERT_EQ(server
                .post("example_store",
                      {{"item_id", id},
                       {"name", "OK"},
                       {"status", 200},
                       {"content_type", "application/json"},
                       {"headers", nlohmann::json::array()},
                       {"body", "[]"}},
                      ada.token)
                .status,
            200);
  struct Case {
    const char* name;
    const TestUser* by;
    nlohmann::json change;
  };
  // The cases run in order on the same item and build on each other: the documentation that the
  // fourth one clears was written by the third.
  const Case cases[] = {
      {"a rename", &ada, {{"name", "All users"}}},
      {"a request by someone else",
       &grace,
       {{"request", {{"method", "PATCH"}, {"url", "/users"}, {"z", 1}, {"a", 2}}}}},
      {"documentation only", &ada, {{"description", "# Users"}}},
      {"documentation cleared", &grace, {{"description", nullptr}}},
      {"everything at once",
       &ada,
       {{"name", "Users"}, {"request", {{"method", "GET"}, {"url", "/u"}}}, {"description", "Lists them."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json save = c.change;
    save["id"] = id;
    // Fetched again for every case, because each save raises the version and an old one would be
    // refused with a conflict.
    save["version"] = item(id)["version"];
    save["force"] = false;
    auto saved = server.post("collection_item_store", save, c.by->token);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    // The read is made as Ada even after Grace's saves, so the answer may not depend on who asks.
    EXPECT_EQ(saved.raw, server.post("collection_item_data", {{"id", id}}, ada.token).raw);
  }

  // A request as a client writes it (keys in its own order, escapes, characters beyond
  // ASCII, numbers of every kind), with a name and documentation of the same: the answer
  // carries them as the item's data does, byte for byte.
  const std::string sent =
      R"({"url":"/caf\u00e9?q=\"a\"\n\t","method":"PUT","n":[1.50,-0,0.1,1e2,-12,18446744073709551615,2e-7],)"
      R"("\ud83d\ude00":"\u0001\u001f/","é":{"z":true,"a":null,"m":[]},"params":[]})";
  auto version = item(id)["version"].get<std::int64_t>();
  // Sent as raw text to keep the escapes and number forms as written. The id comes last and the
  // version first, so the server cannot count on an order of the fields.
  auto saved = server.post_raw("/api/collection_item_store",
                               R"({"version":)" + std::to_string(version) + R"(,"request":)" + sent +
                                   R"(,"description":"a\u0007\n\u00e9\"b\\","name":"Caf\u00e9 \u2603","id":)" +
                                   std::to_string(id) + "}",
                               "application/json", {{"Authorization", "Bearer " + ada.token}});
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.raw, server.post("collection_item_data", {{"id", id}}, ada.token).raw);
  // Compared as parsed values here; the byte comparison above is between the server's two answers,
  // not with the text sent.
  EXPECT_EQ(saved.body["data"]["request"], nlohmann::json::parse(sent));
  // The method is found although "url" comes before it in the request.
  EXPECT_EQ(saved.body["data"]["method"], "PUT");
}

// Sends bodies with a fault in them and checks the status, the sentence and the field it is filed
// under, then that the workspace's list is the same as before.
TEST_F(CollectionItemsTest, StoreRefusesBadFieldsAndChangesNothing) {
  auto folder = new_item(server, ada, collection, 0, "folder", "Users");
  auto request = new_item(server, ada, collection, 0, "request", "Health");
  // A second collection in the same team, so its folder is one Ada can reach but not a valid
  // parent for items of the first.
  auto other = new_collection(server, ada, team, "Other");
  auto elsewhere = new_item(server, ada, other, 0, "folder", "Elsewhere");
  // Starts from a valid new folder and replaces only the fields given, so each refusal comes from
  // the change the case makes.
  auto create = [&](nlohmann::json extra) {
    nlohmann::json body = {{"collection_id", collection}, {"parent_id", nullptr}, {"type", "folder"}, {"name", "New"}};
    body.update(extra);
    return body;
  };
  // An empty field marks the cases answered with 404, which name no field.
  struct Case {
    std::string_view name;
    nlohmann::json body;
    int status;
    std::string field, message;
  };
  // A parent of -3 is refused for its form, while 9999 is well formed and fails only when it is
  // looked up, hence the two messages. Updates without force must bring a version; the other
  // update cases set force so that they get past that rule to the one they are about.
  const Case cases[] = {
      {"an unknown type", create({{"type", "page"}}), 422, "type", "Choose folder or request."},
      {"no name", create({{"name", nullptr}}), 422, "name", "Give it a name (at most 150 characters)."},
      {"a blank name", create({{"name", " \t "}}), 422, "name", "Give it a name (at most 150 characters)."},
      {"a folder with a request", create({{"request", {{"method", "GET"}}}}), 422, "request",
       "A folder holds no request."},
      {"a request without one", create({{"type", "request"}}), 422, "request", "The request field is required."},
      {"a request as text", create({{"type", "request"}, {"request", "GET /"}}), 422, "request",
       "The request field must be an object."},
      {"a method as a number", create({{"type", "request"}, {"request", {{"method", 1}}}}), 422, "request",
       "The request's method must be text."},
      {"a request as parent", create({{"parent_id", request}}), 422, "parent_id",
       "Choose a folder of this collection."},
      {"another collection's folder", create({{"parent_id", elsewhere}}), 422, "parent_id",
       "Choose a folder of this collection."},
      {"a parent of nothing", create({{"parent_id", 9999}}), 422, "parent_id", "Choose a folder of this collection."},
      {"a collection of nothing", create({{"collection_id", 9999}}), 404, "",
       "This collection does not exist, or you do not have access to it."},
      {"a negative parent", create({{"parent_id", -3}}), 422, "parent_id",
       "The parent id field must be a positive integer."},
      {"a stale save without version",
       {{"id", request}, {"name", "X"}},
       422,
       "version",
       "The version field is required."},
      {"a request into a folder",
       {{"id", folder}, {"request", {{"method", "GET"}}}, {"force", true}},
       422,
       "request",
       "A folder holds no request."},
      {"an item of nothing",
       {{"id", 9999}, {"name", "X"}, {"force", true}},
       404,
       "",
       "This item does not exist, or you do not have access to it."},
      {"a description as a list",
       {{"id", request}, {"description", {1}}, {"force", true}},
       422,
       "description",
       "The description field must be text."},
  };
  // A snapshot of the whole list, so an item created, renamed or given a new version by any of the
  // cases shows up at the end.
  auto before = server.post("collection_list", {{"workspace_id", team}}, ada.token).body;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("collection_item_store", c.body, ada.token);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    EXPECT_EQ(reply.body["message"], c.message);
    // For a field error the same sentence has to stand both at the top and as the first entry
    // under its field.
    if (!c.field.empty()) {
      EXPECT_EQ(reply.body["errors"][c.field][0], c.message);
    }
  }
  EXPECT_EQ(server.post("collection_list", {{"workspace_id", team}}, ada.token).body, before);
}

// Deletes a folder holding a nested folder, with requests on both levels, and checks that the
// request beside it keeps its example.
TEST_F(CollectionItemsTest, DeletingAFolderTakesEverythingInsideAndNothingElse) {
  auto users = new_item(server, ada, collection, 0, "folder", "Users");
  auto admins = new_item(server, ada, collection, users, "folder", "Admins");
  auto list = new_item(server, ada, collection, admins, "request", "List admins");
  new_item(server, ada, collection, users, "request", "List users");
  auto health = new_item(server, ada, collection, 0, "request", "Health");
  // One example lies two folders deep inside the part to be deleted and one outside it, so exactly
  // one of the two must remain.
  for (auto id : {list, health}) {
    ASSERT_EQ(server.post("example_store", {{"item_id", id}, {"name", "Ok"}}, ada.token).status, 200);
  }
  ASSERT_EQ(server.post("collection_item_delete", {{"id", users}}, grace.token).status, 200);
  EXPECT_EQ(drawn_tree(server, ada, team), (std::vector<std::string>{"Shop API", "  Health"}));
  // Counted in the database, because an example left behind by a deleted request could not be seen
  // through the item any more.
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collection_examples"), "1");
  EXPECT_EQ(server.post("collection_item_data", {{"id", list}}, ada.token).status, 404);
  // Deleting the same folder again finds nothing, so it answers 404 and not success.
  EXPECT_EQ(server.post("collection_item_delete", {{"id", users}}, grace.token).status, 404);
}

// Copies a folder with its content and checks the place, the names and the version of the copy.
TEST_F(CollectionItemsTest, ADuplicateSitsRightAfterTheOriginal) {
  auto users = new_item(server, ada, collection, 0, "folder", "Users");
  new_item(server, ada, collection, users, "request", "List users");
  new_item(server, ada, collection, 0, "request", "Health");
  auto copy = server.post("collection_item_duplicate", {{"id", users}}, grace.token);
  ASSERT_EQ(copy.status, 200) << copy.raw;
  EXPECT_EQ(copy.body["data"]["name"], "Users copy");
  EXPECT_EQ(copy.body["data"]["version"], 1);
  // The copy moves in between the original and Health instead of going to the end. Only the copied
  // folder gets the suffix; the request inside keeps its name.
  EXPECT_EQ(drawn_tree(server, ada, team), (std::vector<std::string>{"Shop API", "  Users", "    List users",
                                                                     "  Users copy", "    List users", "  Health"}));
  // A name at the longest still fits with its suffix.
  std::string longest(150, 'n');
  auto health = new_item(server, ada, collection, 0, "request", longest);
  auto long_copy = server.post("collection_item_duplicate", {{"id", health}}, ada.token);
  ASSERT_EQ(long_copy.status, 200) << long_copy.raw;
  // The suffix " copy" takes 5 characters, so the name is cut to 145 to stay within the limit of
  // 150.
  EXPECT_EQ(long_copy.body["data"]["name"], std::string(145, 'n') + " copy");
}

// Adds and removes an example while watching the request's version, which has to stay at 1
// throughout, so that somebody editing the request meets no conflict because of it.
TEST_F(CollectionItemsTest, ExamplesAreStoredOutsideTheVersion) {
  auto id = new_item(server, ada, collection, 0, "request", "Get user");
  auto stored = server.post("example_store",
                            {{"item_id", id},
                             {"name", "404 Not Found"},
                             {"status", 404},
                             {"content_type", "application/json"},
                             {"headers", {{{"key", "Content-Type"}, {"value", "application/json"}}}},
                             {"body", "{\"error\":\"missing\"}"}},
                            grace.token);
  ASSERT_EQ(stored.status, 200) << stored.raw;
  auto example_id = stored.body["data"]["id"].get<std::int64_t>();
  EXPECT_EQ(stored.body["data"],
            nlohmann::json({{"id", example_id},
                            {"name", "404 Not Found"},
                            {"status", 404},
                            {"content_type", "application/json"},
                            {"headers", {{{"key", "Content-Type"}, {"value", "application/json"}}}},
                            {"body", "{\"error\":\"missing\"}"}}));
  EXPECT_EQ(item(id)["version"], 1);
  // The request lists the example in the same form as the answer to storing it.
  EXPECT_EQ(item(id)["examples"], nlohmann::json::array({stored.body["data"]}));

  auto folder = new_item(server, ada, collection, 0, "folder", "Users");
  struct Case {
    std::string_view name;
    nlohmann::json body;
    int status;
    std::string message;
  };
  // Only the first case aims at a folder and the last at an item that does not exist; the rest use
  // the valid request, so the example's own fields are at fault. Leaving out the name is refused
  // just like a bad value.
  const Case cases[] = {
      {"a folder", {{"item_id", folder}, {"name", "Ok"}}, 422, "Examples belong to requests, not folders."},
      {"no name", {{"item_id", id}}, 422, "Give the example a name (at most 150 characters)."},
      {"a status of 42",
       {{"item_id", id}, {"name", "Ok"}, {"status", 42}},
       422,
       "The status must be a number from 100 to 599, or null."},
      {"headers as text",
       {{"item_id", id}, {"name", "Ok"}, {"headers", "A: 1"}},
       422,
       "The headers must be a list of key and value texts."},
      {"a header without value",
       {{"item_id", id}, {"name", "Ok"}, {"headers", {{{"key", "A"}}}}},
       422,
       "The headers must be a list of key and value texts."},
      {"an item of nothing",
       {{"item_id", 9999}, {"name", "Ok"}},
       404,
       "This item does not exist, or you do not have access to it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = server.post("example_store", c.body, ada.token);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    EXPECT_EQ(reply.body["message"], c.message);
  }
  // Still the one example from above, so none of the refused ones was stored.
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collection_examples"), "1");

  ASSERT_EQ(server.post("example_delete", {{"id", example_id}}, ada.token).status, 200);
  EXPECT_EQ(item(id)["examples"], nlohmann::json::array());
  // Removing an example leaves the version alone, just as adding it did.
  EXPECT_EQ(item(id)["version"], 1);
  auto again = server.post("example_delete", {{"id", example_id}}, ada.token);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body["message"], "This example does not exist, or you do not have access to it.");
}

// Builds a chain of folders down to the limit, tries one more, and then deletes the chain from its
// top.
TEST_F(CollectionItemsTest, FoldersNestAtMost64Deep) {
  // A parent of 0 stands for the top level, so the first folder is at depth 1 and the loop ends
  // with one at depth 64.
  std::int64_t parent = 0;
  for (int depth = 1; depth <= 64; ++depth) {
    parent = new_item(server, ada, collection, parent, "folder", "Level " + std::to_string(depth));
    // Stops at once, since a 0 carried into the next round would start a new chain at the top
    // level and the depth would never reach 64.
    ASSERT_NE(parent, 0) << depth;
  }
  // This folder would be at depth 65, one past the limit.
  auto too_deep = server.post(
      "collection_item_store",
      {{"collection_id", collection}, {"parent_id", parent}, {"type", "folder"}, {"name", "65"}}, ada.token);
  EXPECT_EQ(too_deep.status, 422);
  EXPECT_EQ(too_deep.body["message"], "Folders can be nested at most 64 deep.");
  // The whole chain still goes in one delete.
  auto top = std::stoll(*server.sql("SELECT id FROM collection_items WHERE name = 'Level 1'"));
  ASSERT_EQ(server.post("collection_item_delete", {{"id", top}}, ada.token).status, 200);
  // The collection held nothing but the chain, so a count of 0 means that all 64 levels went.
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collection_items"), "0");
}

}  // namespace
}  // namespace velmora::backend::testing
