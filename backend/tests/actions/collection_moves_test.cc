// Moving items: a table of moves on the same small tree, each checked by the tree the
// list draws afterwards; refused moves leave the tree exactly as it was.
#include <gtest/gtest.h>

#include <map>

#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

// Shop: Users { List, Admins { Grant } }, Health, Ping; Admin: Stats
const std::vector<std::string> kFresh = {"Shop",     "  Users", "    List", "    Admins", "      Grant",
                                         "  Health", "  Ping",  "Admin",    "  Stats"};

// GoogleTest builds a new fixture object for every test, so each test has its own BackendProcess,
// while the table cases inside one test share it. That sharing is why fresh_tree gives each case a
// workspace of its own: a move made by one case cannot show in the tree another case draws.
// Refused moves are compared with kFresh, so a change to fresh_tree needs the same change there.
class CollectionMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    team = make_team(server, ada, "Shop team");
  }

  // A fresh copy of the tree in a workspace of its own; ids by name, the collections
  // under "Shop" and "Admin".
  std::map<std::string, std::int64_t> fresh_tree() {
    // Every call makes another workspace with the same name; the tests tell them apart by the id
    // kept under "workspace".
    auto workspace = make_team(server, ada, "Moves");
    std::map<std::string, std::int64_t> ids;
    ids["workspace"] = workspace;
    ids["Shop"] = new_collection(server, ada, workspace, "Shop");
    // Parents are created before their children, because each call needs the parent's id; parent 0
    // puts an item at the top level. Siblings are drawn in the order they are created here, which
    // is the order kFresh expects.
    ids["Users"] = new_item(server, ada, ids["Shop"], 0, "folder", "Users");
    ids["List"] = new_item(server, ada, ids["Shop"], ids["Users"], "request", "List");
    ids["Admins"] = new_item(server, ada, ids["Shop"], ids["Users"], "folder", "Admins");
    ids["Grant"] = new_item(server, ada, ids["Shop"], ids["Admins"], "request", "Grant");
    ids["Health"] = new_item(server, ada, ids["Shop"], 0, "request", "Health");
    ids["Ping"] = new_item(server, ada, ids["Shop"], 0, "request", "Ping");
    ids["Admin"] = new_collection(server, ada, workspace, "Admin");
    ids["Stats"] = new_item(server, ada, ids["Admin"], 0, "request", "Stats");
    return ids;
  }

  BackendProcess server;
  TestUser ada;
  // Only the test that aims at a collection of a different workspace uses this team; fresh_tree
  // leaves it alone.
  std::int64_t team = 0;
};

TEST_F(CollectionMovesTest, EachMoveDrawsTheTreeItShould) {
  struct Case {
    // Item, collection and parent are names looked up in the map from fresh_tree, so they must be
    // spelled as there: operator[] turns an unknown name into id 0 without complaint.
    std::string_view name;
    std::string item, collection, parent;  // parent "" is the top level
    // Kept as JSON rather than as an integer, so that a case can send the text "1" and meet the
    // field rule.
    nlohmann::json position;
    int status;
    std::string message;
    std::vector<std::string> tree;  // empty: as fresh
  };
  // The position is a zero-based place among the siblings under the new parent: with Users, Health
  // and Ping at the top level, Ping at 1 is drawn between Users and Health. A place past the end,
  // like 99, puts the item last. A folder takes its whole subtree along, so moving Users to Admin
  // brings List, Admins and Grant with it.
  const Case cases[] = {
      {"to the first place of the top level",
       "Ping",
       "Shop",
       "",
       0,
       200,
       "",
       {"Shop", "  Ping", "  Users", "    List", "    Admins", "      Grant", "  Health", "Admin", "  Stats"}},
      {"to the end, past the last place",
       "Users",
       "Shop",
       "",
       99,
       200,
       "",
       {"Shop", "  Health", "  Ping", "  Users", "    List", "    Admins", "      Grant", "Admin", "  Stats"}},
      {"between two siblings",
       "Ping",
       "Shop",
       "",
       1,
       200,
       "",
       {"Shop", "  Users", "    List", "    Admins", "      Grant", "  Ping", "  Health", "Admin", "  Stats"}},
      {"into a folder, first",
       "Health",
       "Shop",
       "Users",
       0,
       200,
       "",
       {"Shop", "  Users", "    Health", "    List", "    Admins", "      Grant", "  Ping", "Admin", "  Stats"}},
      {"out of a folder",
       "Grant",
       "Shop",
       "",
       1,
       200,
       "",
       {"Shop", "  Users", "    List", "    Admins", "  Grant", "  Health", "  Ping", "Admin", "  Stats"}},
      {"a folder into another collection",
       "Users",
       "Admin",
       "",
       0,
       200,
       "",
       {"Shop", "  Health", "  Ping", "Admin", "  Users", "    List", "    Admins", "      Grant", "  Stats"}},
      {"a request onto another collection's folder",
       "Stats",
       "Shop",
       "Admins",
       5,
       200,
       "",
       {"Shop", "  Users", "    List", "    Admins", "      Grant", "      Stats", "  Health", "  Ping", "Admin"}},
      {"a folder into itself", "Users", "Shop", "Users", 0, 422, "A folder cannot be moved inside itself.", {}},
      {"a folder into its own folder",
       "Users",
       "Shop",
       "Admins",
       0,
       422,
       "A folder cannot be moved inside itself.",
       {}},
      {"under a request", "Ping", "Shop", "Health", 0, 422, "Choose a folder of this collection.", {}},
      {"under a folder of another collection",
       "Stats",
       "Admin",
       "Users",
       0,
       422,
       "Choose a folder of this collection.",
       {}},
      {"to a negative place", "Ping", "Shop", "", -1, 422, "The position field must be a whole number from 0.", {}},
      {"to a place given as text",
       "Ping",
       "Shop",
       "",
       "1",
       422,
       "The position field must be a whole number from 0.",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ids = fresh_tree();
    // The top level is sent as a null parent_id. Both branches are wrapped in nlohmann::json
    // because a conditional expression needs one common type.
    nlohmann::json body = {{"id", ids[c.item]},
                           {"collection_id", ids[c.collection]},
                           {"parent_id", c.parent.empty() ? nlohmann::json(nullptr) : nlohmann::json(ids[c.parent])},
                           {"position", c.position}};
    // The whole list is kept, not just the versions, so that a refused move can be compared in
    // fields the drawn names do not show.
    auto versions = server.post("collection_list", {{"workspace_id", ids["workspace"]}}, ada.token).body["data"];
    auto reply = server.post("collection_item_move", body, ada.token);
    EXPECT_EQ(reply.status, c.status) << reply.raw;
    if (!c.message.empty()) {
      EXPECT_EQ(reply.body["message"], c.message);
    }
    EXPECT_EQ(drawn_tree(server, ada, ids["workspace"]), c.tree.empty() ? kFresh : c.tree);
    // Moves never raise a version, and every item's collection is its parent's.
    auto after = server.post("collection_list", {{"workspace_id", ids["workspace"]}}, ada.token).body["data"];
    // The index is complete before the checks start, so a parent is found wherever it stands in
    // the list.
    std::map<std::int64_t, nlohmann::json> by_id;
    for (const auto& item : after["items"]) by_id[item["id"].get<std::int64_t>()] = item;
    for (const auto& item : after["items"]) {
      // Each item of the fresh tree starts at version 1, so a move that counted as a save would
      // show as a higher number.
      EXPECT_EQ(item["version"], 1) << item;
      // Top-level items have no parent to compare with. For the rest this catches descendants left
      // behind by a move between collections: once Users is in Admin, the folder Admins must carry
      // the same collection_id as Users, and Grant the same as Admins.
      if (!item["parent_id"].is_null()) {
        EXPECT_EQ(item["collection_id"], by_id[item["parent_id"].get<std::int64_t>()]["collection_id"]) << item;
      }
    }
    if (c.status != 200) {
      EXPECT_EQ(after, versions);
    }
  }
}

TEST_F(CollectionMovesTest, ACollectionOfAnotherWorkspaceIsNotATarget) {
  auto ids = fresh_tree();
  // Ada made both workspaces, so the 404 comes from the target lying in a different workspace than
  // the item, not from a missing membership.
  auto mine = new_collection(server, ada, team, "Mine");
  auto reply =
      server.post("collection_item_move",
                  {{"id", ids["Ping"]}, {"collection_id", mine}, {"parent_id", nullptr}, {"position", 0}}, ada.token);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body["message"], "This collection does not exist, or you do not have access to it.");
  EXPECT_EQ(drawn_tree(server, ada, ids["workspace"]), kFresh);
}

TEST_F(CollectionMovesTest, ADamagedTreeWithACycleStillAnswers) {
  auto ids = fresh_tree();
  // Only a fault outside the actions could make this: Users inside its own folder.
  server.sql("UPDATE collection_items SET parent_id = " + std::to_string(ids["Admins"]) +
             " WHERE id = " + std::to_string(ids["Users"]));
  // Users and Admins now point at each other, so neither is reached from the top level. List and
  // Grant drop out of the drawing with them, while the rest of the collection is still drawn.
  EXPECT_EQ(drawn_tree(server, ada, ids["workspace"]),
            (std::vector<std::string>{"Shop", "  Health", "  Ping", "Admin", "  Stats"}));
  // Admins is part of the cycle: going up its parents leads to Users, back to Admins, and so on. A
  // walk that stopped only at the top level would never end, so getting a reply at all is the
  // point here.
  auto into = server.post(
      "collection_item_move",
      {{"id", ids["Ping"]}, {"collection_id", ids["Shop"]}, {"parent_id", ids["Admins"]}, {"position", 0}}, ada.token);
  EXPECT_EQ(into.status, 200) << into.raw;
  // A copy has to read the same damaged tree; only its status is checked, not what was copied.
  EXPECT_EQ(server.post("collection_duplicate", {{"id", ids["Shop"]}}, ada.token).status, 200);
}

}  // namespace
}  // namespace velmora::backend::testing
