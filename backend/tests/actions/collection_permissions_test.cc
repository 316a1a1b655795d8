// Who may do what with collections: every collection, item and example action called
// by the owner, an admin, an editor, a viewer, an outsider and without a token, on a
// fresh collection each time. A refused call must leave everything as it was.
#include <gtest/gtest.h>

#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

// The order serves as an index: the first five values pick a person from people, and all six pick
// a name from kCallerNames and a column of the expected statuses. NoToken must stay last, since it
// has no entry in people and ends the loop over the callers.
enum Caller { Owner, Admin, Editor, Viewer, Outsider, NoToken };
constexpr const char* kCallerNames[] = {"owner", "admin", "editor", "viewer", "outsider", "no token"};

// The ids of one chain: a collection, a folder in it, a request in that folder and an example of
// that request.
struct Fixture {
  std::int64_t collection = 0, folder = 0, request = 0, example = 0;
};

// The fixture sets up the roles once per test, and fresh then builds a new collection for each
// call under test. body_for turns an action name and those ids into a request body, and snapshot
// is taken before and after a refused call to show that nothing changed.
class CollectionPermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listed in the order of Caller, so people[Editor] is Edna; a new role needs its place in
    // both.
    people = {server.make_user("Olga", "olga@example.com"), server.make_user("Adam", "adam@example.com"),
              server.make_user("Edna", "edna@example.com"), server.make_user("Vic", "vic@example.com"),
              server.make_user("Xena", "xena@example.com")};
    team = make_team(server, people[Owner], "Team");
    add_member(server, people[Owner], team, people[Admin], "admin");
    add_member(server, people[Owner], team, people[Editor], "editor");
    add_member(server, people[Owner], team, people[Viewer], "viewer");
    // The outsider has a workspace of their own, with a collection to move things to.
    outsiders_collection = new_collection(server, people[Outsider], make_team(server, people[Outsider], "Own"), "Own");
  }

  // The owner creates everything, so the setup does not depend on the role under test. Collections
  // of earlier rounds may still be in the team, which is why a snapshot is compared only with one
  // from the same round.
  Fixture fresh() {
    Fixture f;
    const auto& owner = people[Owner];
    f.collection = new_collection(server, owner, team, "Shop");
    f.folder = new_item(server, owner, f.collection, 0, "folder", "Users");
    f.request = new_item(server, owner, f.collection, f.folder, "request", "List");
    auto example = server.post("example_store", {{"item_id", f.request}, {"name", "Ok"}}, owner.token);
    f.example = example.body["data"]["id"];
    return f;
  }

  // Each body is valid for its action, so a refusal comes from the caller and not from a field
  // rule. The exact names must be tested before the collection_item_ prefix, which would otherwise
  // catch store and move as well.
  nlohmann::json body_for(std::string_view action, const Fixture& f) const {
    if (action == "collection_list") return {{"workspace_id", team}};
    // With force the save needs no version, so neither a missing version nor a conflict can decide
    // the status.
    if (action == "collection_store") return {{"id", f.collection}, {"name", "Renamed"}, {"force", true}};
    if (action == "collection_item_store") return {{"id", f.request}, {"name", "Renamed"}, {"force", true}};
    if (action == "collection_item_move") {
      return {{"id", f.request}, {"collection_id", f.collection}, {"parent_id", nullptr}, {"position", 0}};
    }
    if (action == "example_store") return {{"item_id", f.request}, {"name", "Another"}};
    if (action == "example_delete") return {{"id", f.example}};
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // It takes the data, delete and duplicate actions of items.
    if (action.rfind("collection_item_", 0) == 0) return {{"id", f.request}};
    return {{"id", f.collection}};
  }

  // Everything a refused call could have changed.
  nlohmann::json snapshot() const {
    // The list covers only the team, while the two queries read whole tables, the outsider's items
    // included. A single example with id 7 gives "1:7", so adding or deleting one changes the
    // text. coalesce is needed because max and group_concat give null on an empty table.
    auto list = server.post("collection_list", {{"workspace_id", team}}, people[Owner].token).body;
    return {list, *server.sql("SELECT count(*) || ':' || coalesce(max(id), 0) FROM collection_examples"),
            *server.sql("SELECT coalesce(group_concat(name || ':' || version), '') FROM collection_items")};
  }

  BackendProcess server;
  std::vector<TestUser> people;
  std::int64_t team = 0;
  std::int64_t outsiders_collection = 0;
};

TEST_F(CollectionPermissionsTest, EveryActionByEveryRole) {
  struct Case {
    std::string_view action;
    int expected[6];  // by Caller
  };
  // A viewer gets 403 for changing what they may read, while an outsider gets 404 even for
  // reading, which does not reveal that the record exists.
  const Case cases[] = {
      //                            owner admin editor viewer outsider no token
      {"collection_list", {200, 200, 200, 200, 404, 401}},
      {"collection_data", {200, 200, 200, 200, 404, 401}},
      {"collection_store", {200, 200, 200, 403, 404, 401}},
      {"collection_delete", {200, 200, 200, 403, 404, 401}},
      {"collection_duplicate", {200, 200, 200, 403, 404, 401}},
      {"collection_item_data", {200, 200, 200, 200, 404, 401}},
      {"collection_item_store", {200, 200, 200, 403, 404, 401}},
      {"collection_item_move", {200, 200, 200, 403, 404, 401}},
      {"collection_item_delete", {200, 200, 200, 403, 404, 401}},
      {"collection_item_duplicate", {200, 200, 200, 403, 404, 401}},
      {"example_store", {200, 200, 200, 403, 404, 401}},
      {"example_delete", {200, 200, 200, 403, 404, 401}},
  };
  for (const auto& c : cases) {
    for (int who = Owner; who <= NoToken; ++who) {
      SCOPED_TRACE(std::string(c.action) + " by " + kCallerNames[who]);
      // Twelve actions by six callers make 72 rounds. Each needs its own records, because an
      // allowed delete uses them up.
      auto f = fresh();
      auto before = snapshot();
      // NoToken is tested first because people has only five entries and index 5 would be out of
      // range.
      auto token = who == NoToken ? std::string() : people[static_cast<std::size_t>(who)].token;
      auto reply = server.post(std::string(c.action), body_for(c.action, f), token);
      EXPECT_EQ(reply.status, c.expected[who]) << reply.raw;
      if (reply.status != 200) {
        EXPECT_EQ(snapshot(), before);
      }
      if (reply.status == 404) {
        EXPECT_EQ(reply.body["code"], "not_found");
        // The wording names a different record from action to action, so only the shared phrase is
        // looked for.
        EXPECT_NE(reply.body["message"].get<std::string>().find("does not exist"), std::string::npos);
      }
    }
  }
}

TEST_F(CollectionPermissionsTest, AnOutsiderCannotMoveIntoOrOutOfTheirOwnCollection) {
  auto f = fresh();
  auto before = snapshot();
  // Into the outsider's collection: they are not a member where the item lives.
  auto take =
      server.post("collection_item_move",
                  {{"id", f.request}, {"collection_id", outsiders_collection}, {"parent_id", nullptr}, {"position", 0}},
                  people[Outsider].token);
  EXPECT_EQ(take.status, 404);
  // Nor may the owner move an item into a collection of a workspace they are not in.
  auto give =
      server.post("collection_item_move",
                  {{"id", f.request}, {"collection_id", outsiders_collection}, {"parent_id", nullptr}, {"position", 0}},
                  people[Owner].token);
  EXPECT_EQ(give.status, 404);
  // The outsider may write to this collection, so the call is not refused for access. What is
  // wrong is the parent, a folder of the team's collection, hence 422 and not 404.
  auto create = server.post(
      "collection_item_store",
      {{"collection_id", outsiders_collection}, {"parent_id", f.folder}, {"type", "folder"}, {"name", "Sneaky"}},
      people[Outsider].token);
  EXPECT_EQ(create.status, 422);
  EXPECT_EQ(create.body["message"], "Choose a folder of this collection.");
  // One snapshot serves all three calls, as none may change anything. A stored "Sneaky" folder
  // would show in it, since the query for item names is not limited to the team.
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace velmora::backend::testing
