// Forks and pulls against the real server: a fork remembers its original item by item,
// the comparison matches by that origin, a pull brings the copy level and keeps its own id
// and name, access to the original is checked again at every pull, and the roles hold.
#include <gtest/gtest.h>

#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// Runs fork, compare and pull end to end on a backend that belongs to one test, since gtest builds
// a new fixture, and so a new server member, for each TEST_F. SetUp builds an original of four
// items and one example; the tests fork it, edit the original as Ada, then hold the comparison and
// the drawn tree against exact values. The ids kept in the fixture belong to the original, so an
// item of a copy has to be looked up by its origin_id. Order matters inside a test: a comparison
// describes the state that the edits and pulls before it have left.
class ForksTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes gtest skip the test body, so no test runs on a half-built
  // original.
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    bob = server.make_user("Bob", "bob@example.com");
    team = make_team(server, ada, "Origin team");
    target = make_team(server, ada, "Fork target");
    // Bob joins the origin team alone. A test that needs him in the target workspace adds him
    // there itself.
    add_member(server, ada, team, bob, "editor");
    original = new_collection(server, ada, team, "Shop");
    // Parent 0 puts an item at the top level. The folder comes before its two requests because
    // they take its id as parent. With Health this makes four items, the number behind the
    // "unchanged" counts of 4 further down.
    folder = new_item(server, ada, original, 0, "folder", "Orders");
    create = new_item(server, ada, original, folder, "request", "Create");
    list = new_item(server, ada, original, folder, "request", "List");
    health = new_item(server, ada, original, 0, "request", "Health");
    // The original's only example hangs on Create, so a count of 1 in a copy shows that examples
    // travel with their item and are not doubled by a pull.
    auto example = server.post("example_store",
                               {{"item_id", create},
                                {"name", "Made"},
                                {"status", 201},
                                {"content_type", "application/json"},
                                {"headers", json::array()},
                                {"body", "{}"}},
                               ada.token);
    ASSERT_EQ(example.status, 200) << example.raw;
  }

  // Returns the whole reply body because callers read the message as well as the data. A function
  // with a return value can't use ASSERT, so a refused fork is reported here and the caller goes
  // on; a missing id then throws when it is converted to std::int64_t.
  json fork(const TestUser& user, std::int64_t collection, std::int64_t workspace, const std::string& name) {
    auto reply = server.post("collection_fork",
                             {{"collection_id", collection}, {"workspace_id", workspace}, {"name", name}}, user.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body;
  }

  // Asks the server for the comparison without pulling, so it can be called before and after a
  // pull to show what the pull did.
  json diff(const TestUser& user, std::int64_t copy) {
    auto reply = server.post("collection_pull_data", {{"collection_id", copy}}, user.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body["data"]["diff"];
  }

  // Acts as Ada, who created both workspaces and the original. The ASSERT leaves this helper and
  // not the calling test, so after a failed edit the test runs on and later expectations may fail
  // as a consequence.
  void ok(const std::string& action, const json& body) {
    auto reply = server.post(action, body, ada.token);
    ASSERT_EQ(reply.status, 200) << action << ": " << reply.raw;
  }

  BackendProcess server;
  TestUser ada, bob;
  std::int64_t team = 0, target = 0, original = 0, folder = 0, create = 0, list = 0, health = 0;
};

TEST_F(ForksTest, AForkKeepsItsOriginAndAPullBringsItLevel) {
  // The blanks around the name are deliberate: the message and the tree below show it trimmed.
  auto forked = fork(ada, original, target, "  Shop (fork) ");
  EXPECT_EQ(forked["message"], "Forked \"Shop (fork)\" into \"Fork target\".");
  std::int64_t copy = forked["data"]["id"];
  EXPECT_EQ(forked["data"]["workspace_id"], target);
  EXPECT_EQ(forked["data"]["collection"]["forked_from_id"], original);
  // The tree starts with the collection's name and indents by two spaces per level, so this one
  // comparison checks names, nesting and order together.
  EXPECT_EQ(drawn_tree(server, ada, target),
            (std::vector<std::string>{"Shop (fork)", "  Orders", "    Create", "    List", "  Health"}));
  // Every item names the item it copies.
  EXPECT_EQ(*server.sql("SELECT group_concat(origin_id) FROM (SELECT origin_id FROM collection_items WHERE "
                        "collection_id = " +
                        std::to_string(copy) + " ORDER BY origin_id)"),
            std::to_string(folder) + "," + std::to_string(create) + "," + std::to_string(list) + "," +
                std::to_string(health));

  auto level = server.post("collection_pull_data", {{"collection_id", copy}}, ada.token);
  ASSERT_EQ(level.status, 200) << level.raw;
  EXPECT_EQ(level.body["data"]["source"]["name"], "Shop");
  EXPECT_EQ(level.body["data"]["source"]["workspace"], "Origin team");
  EXPECT_TRUE(level.body["data"]["source"]["updated_at"].is_string());
  // A fresh fork is level: the folder counts as an item too, which makes 4 unchanged, and
  // "collection" is false while the collection's own fields agree.
  EXPECT_EQ(level.body["data"]["diff"], (json{{"added", json::array()},
                                              {"changed", json::array()},
                                              {"removed", json::array()},
                                              {"collection", false},
                                              {"unchanged", 4}}));

  // The copy renamed in its own workspace still matches by origin.
  auto copy_health =
      std::stoll(*server.sql("SELECT id FROM collection_items WHERE origin_id = " + std::to_string(health)));
  // Only the copy's item is renamed; the original keeps "Health" until it is deleted below.
  // Matching by name would lose the pair here, while matching by origin still finds it, and the
  // comparison then lists the removed item under the copy's name, "GET Ping".
  ok("collection_item_store", {{"id", copy_health}, {"name", "Ping"}, {"force", true}});

  // Changes in the original, one of each kind.
  auto added = new_item(server, ada, original, folder, "request", "Cancel");
  // The comparison labels this change "POST Orders / Create", with the method the original has
  // now.
  ok("collection_item_store",
     {{"id", create}, {"request", {{"method", "POST"}, {"url", "https://example.com/orders"}}}, {"force", true}});
  // A null parent_id means the top level. The request itself stays as it was, so this shows that a
  // move alone makes an item count as changed.
  ok("collection_item_move", {{"id", list}, {"collection_id", original}, {"parent_id", nullptr}, {"position", 0}});
  ok("collection_item_delete", {{"id", health}});
  // Touches a field of the collection and none of its items, which is what turns "collection" to
  // true.
  ok("collection_store", {{"id", original}, {"description", "Now documented."}, {"force", true}});
  (void)added;

  // Counted through: the original now holds List, Orders, Create and Cancel, and the copy holds
  // Orders, Create, List and Ping. Cancel has no counterpart, so it is added; Create was edited
  // and List moved; Ping's origin is gone, so it is removed. That leaves Orders as the 1
  // unchanged, although List now stands before it: being pushed along by a sibling is no change.
  EXPECT_EQ(diff(ada, copy), (json{{"added", {"GET Orders / Cancel"}},
                                   {"changed", {"GET List", "POST Orders / Create"}},
                                   {"removed", {"GET Ping"}},
                                   {"collection", true},
                                   {"unchanged", 1}}));

  // The pull writes into the existing collection: id, name and origin stay the copy's own, while
  // the description comes over from the original.
  auto pulled = server.post("collection_pull", {{"collection_id", copy}}, ada.token);
  ASSERT_EQ(pulled.status, 200) << pulled.raw;
  EXPECT_EQ(pulled.body["message"], "Updated \"Shop (fork)\" from the original.");
  EXPECT_EQ(pulled.body["data"]["id"], copy);
  EXPECT_EQ(pulled.body["data"]["name"], "Shop (fork)");
  EXPECT_EQ(pulled.body["data"]["forked_from_id"], original);
  EXPECT_EQ(pulled.body["data"]["description"], "Now documented.");
  // Ping is gone although it had been renamed in the copy: a local edit does not save an item
  // whose origin was deleted.
  EXPECT_EQ(drawn_tree(server, ada, target),
            (std::vector<std::string>{"Shop (fork)", "  List", "  Orders", "    Create", "    Cancel"}));
  // Cancel has to be among these 4. Had the pull copied it without recording its origin, it would
  // show up as added again at each comparison.
  EXPECT_EQ(diff(ada, copy), (json{{"added", json::array()},
                                   {"changed", json::array()},
                                   {"removed", json::array()},
                                   {"collection", false},
                                   {"unchanged", 4}}));
  // The examples came along again.
  EXPECT_EQ(*server.sql("SELECT count(*) FROM collection_examples e JOIN collection_items i ON i.id = e.item_id "
                        "WHERE i.collection_id = " +
                        std::to_string(copy)),
            "1");
}

TEST_F(ForksTest, APullAsksForAccessToTheOriginalAgain) {
  // Bob belongs to two workspaces by now, and the test relies on his personal one being listed
  // first. In the origin team the copy would be out of his reach once he is removed.
  auto personal = server.post("workspace_list", {}, bob.token).body["data"][0]["id"].get<std::int64_t>();
  std::int64_t copy = fork(bob, original, personal, "Mine")["data"]["id"];
  // Shows that the comparison works while Bob is a member, so the 404 below comes from the lost
  // membership and from nothing else.
  ASSERT_EQ(server.post("collection_pull_data", {{"collection_id", copy}}, bob.token).status, 200);

  ASSERT_EQ(server.post("workspace_member_remove", {{"workspace_id", team}, {"user_id", bob.id}}, ada.token).status,
            200);
  // One sentence covers both a deleted original and a lost membership, so the reply does not tell
  // Bob which of the two it was.
  const std::string gone =
      "The original of this collection no longer exists, or you are no longer a member of its workspace.";
  // Both actions must refuse alike: the comparison would reveal the original's item names, and the
  // pull would copy its content.
  for (const char* action : {"collection_pull_data", "collection_pull"}) {
    SCOPED_TRACE(action);
    auto reply = server.post(action, {{"collection_id", copy}}, bob.token);
    EXPECT_EQ(reply.status, 404) << reply.raw;
    EXPECT_EQ(reply.body["message"], gone);
  }
  // Nothing of the copy changed.
  EXPECT_EQ(drawn_tree(server, bob, personal),
            (std::vector<std::string>{"Mine", "  Orders", "    Create", "    List", "  Health"}));

  // An original that is deleted leaves a copy that is no fork any more.
  ok("collection_delete", {{"id", original}});
  // The same caller and the same copy now get 422 in place of 404. While the original existed, the
  // copy was still a fork whose source Bob couldn't read; the deletion ended the link itself, so
  // there is nothing left to look up.
  auto orphan = server.post("collection_pull_data", {{"collection_id", copy}}, bob.token);
  EXPECT_EQ(orphan.status, 422);
  EXPECT_EQ(orphan.body["message"], "This collection is not a fork, so it has no original to update from.");
}

TEST_F(ForksTest, RolesForForkAndPull) {
  // Vic becomes a viewer in both teams, Bob an editor in both, and Eve joins neither, so the cases
  // can tell a role that is too low from no membership at all.
  auto vic = server.make_user("Vic", "vic@example.com");
  auto eve = server.make_user("Eve", "eve@example.com");
  add_member(server, ada, team, vic, "viewer");
  add_member(server, ada, target, vic, "viewer");
  add_member(server, ada, target, bob, "editor");
  auto vic_personal = server.post("workspace_list", {}, vic.token).body["data"][0]["id"].get<std::int64_t>();
  // Ada makes this copy, so the cases for Vic and Bob rest on their role in the target workspace
  // and not on having made the fork.
  std::int64_t copy = fork(ada, original, target, "Team copy")["data"]["id"];

  struct Case {
    std::string what;
    const TestUser* user;  // nullptr: no token
    std::string action;
    json body;
    int want;
  };
  // The refusals follow a pattern: 401 without a token, 404 for someone who can't see the
  // collection, 403 for a member who sees it but may not write, 422 for input or a collection that
  // doesn't fit. The token "abc" belongs to no published collection, so it gives 404 even to Ada.
  // The cases share one server and run in this order, so a new case must not take away what a
  // later one needs.
  const Case cases[] = {
      {"viewer of the original forks into their own",
       &vic,
       "collection_fork",
       {{"collection_id", original}, {"workspace_id", vic_personal}, {"name", "Vic's"}},
       200},
      {"viewer of the target",
       &vic,
       "collection_fork",
       {{"collection_id", original}, {"workspace_id", target}, {"name", "x"}},
       403},
      {"outsider of the original",
       &eve,
       "collection_fork",
       {{"collection_id", original}, {"workspace_id", team}, {"name", "x"}},
       404},
      {"no token",
       nullptr,
       "collection_fork",
       {{"collection_id", original}, {"workspace_id", team}, {"name", "x"}},
       401},
      {"blank name",
       &ada,
       "collection_fork",
       {{"collection_id", original}, {"workspace_id", team}, {"name", "  "}},
       422},
      {"by public token", &ada, "collection_fork", {{"token", "abc"}, {"workspace_id", team}, {"name", "x"}}, 404},
      {"viewer compares", &vic, "collection_pull_data", {{"collection_id", copy}}, 200},
      {"viewer pulls", &vic, "collection_pull", {{"collection_id", copy}}, 403},
      {"editor pulls", &bob, "collection_pull", {{"collection_id", copy}}, 200},
      {"outsider compares", &eve, "collection_pull_data", {{"collection_id", copy}}, 404},
      {"a collection that is no fork", &ada, "collection_pull_data", {{"collection_id", original}}, 422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null user becomes an empty token, which the server has to answer like a request without a
    // sign-in.
    auto reply = server.post(c.action, c.body, c.user ? c.user->token : "");
    EXPECT_EQ(reply.status, c.want) << reply.raw;
    // Fork and pull must carry a message whether they succeed or refuse. The comparison is exempt
    // from this check whatever its status.
    EXPECT_TRUE(reply.body["message"].is_string() || c.action == "collection_pull_data") << reply.raw;
  }
}

TEST_F(ForksTest, AForkIntoAnotherWorkspaceCarriesNoLiteralCredentials) {
  // Credentials are planted on two levels, in the collection's auth here and in one request's auth
  // below, because blanking just one of them would still leak the other.
  json secret_auth = {{"type", "bearer"}, {"bearer", {{"token", "literal-fork-token"}}}};
  ok("collection_store", {{"id", original}, {"auth", secret_auth}, {"force", true}});
  ok("collection_item_store",
     {{"id", list},
      {"request",
       {{"method", "GET"},
        {"url", "https://example.com/List"},
        {"auth", {{"type", "basic"}, {"basic", {{"username", "me"}, {"password", "pw-literal"}}}}}}},
      {"force", true}});

  // Ada makes both forks from the same original, so the destination is the only thing that
  // differs: another workspace here, the original's own workspace in the next line.
  std::int64_t elsewhere = fork(ada, original, target, "Elsewhere")["data"]["id"];
  std::int64_t beside = fork(ada, original, team, "Beside")["data"]["id"];
  auto copied = [&](std::int64_t id) {
    // Joins the collection's auth and all its requests into one string to search. The coalesce
    // calls matter: in SQL, NULL || text is NULL, so a collection without auth would otherwise
    // wipe out the whole result.
    return *server.sql(
        "SELECT coalesce(c.auth, '') || group_concat(coalesce(i.request, '')) FROM collections c "
        "JOIN collection_items i ON i.collection_id = c.id WHERE c.id = " +
        std::to_string(id));
  };
  EXPECT_EQ(copied(elsewhere).find("literal-fork-token"), std::string::npos);
  EXPECT_EQ(copied(elsewhere).find("pw-literal"), std::string::npos);
  // The fork beside the original keeps its credentials. This also proves that the search can find
  // them, without which the two "not found" checks above would mean little.
  EXPECT_NE(copied(beside).find("literal-fork-token"), std::string::npos);
  EXPECT_NE(copied(beside).find("pw-literal"), std::string::npos);
  // The blanked credentials are no difference from the original.
  for (auto copy : {elsewhere, beside}) {
    SCOPED_TRACE(copy);
    auto d = diff(ada, copy);
    // Compared as stored, the blanked List would be listed as changed and the blanked collection
    // auth would set "collection" to true for the fork elsewhere.
    EXPECT_EQ(d["changed"], json::array());
    EXPECT_EQ(d["collection"], false);
    EXPECT_EQ(d["unchanged"], 4);
  }
}

TEST_F(ForksTest, AForkByAPublicLinkCopiesThePublishedFormAndPullsFromIt) {
  // Three kinds of private content are planted: the collection's auth, a script and, in the next
  // call, a literal Authorization header. The search further down looks for a piece of each.
  ok("collection_store", {{"id", original},
                          {"auth", {{"type", "bearer"}, {"bearer", {{"token", "literal-public-token"}}}}},
                          {"scripts", {{"pre_request", "pm.environment.set('x', 1)"}, {"post_response", ""}}},
                          {"force", true}});
  ok("collection_item_store",
     {{"id", list},
      {"request",
       {{"method", "GET"},
        {"url", "https://example.com/List"},
        {"headers", {{{"key", "Authorization"}, {"value", "Bearer header-literal"}, {"enabled", true}}}}}},
      {"force", true}});
  ok("docs_publish", {{"collection_id", original}, {"environment_id", nullptr}});
  // The link's token is read back from docs_data as Ada; it is the only thing Carol is given.
  std::string token =
      server.post("docs_data", {{"collection_id", original}}, ada.token).body["data"]["published"]["token"];

  // Carol joins no team, so the token alone must open the original to her.
  auto carol = server.make_user("Carol", "carol@example.com");
  auto personal = server.post("workspace_list", {}, carol.token).body["data"][0]["id"].get<std::int64_t>();
  auto forked = server.post("collection_fork",
                            {{"token", token}, {"workspace_id", personal}, {"name", "From the docs"}}, carol.token);
  ASSERT_EQ(forked.status, 200) << forked.raw;
  EXPECT_EQ(forked.body["message"], "Forked \"From the docs\" into \"Personal\".");
  std::int64_t copy = forked.body["data"]["id"];
  // The fork records the original's own id even though Carol came by the link. Later comparisons
  // start from this id, as they send no token.
  EXPECT_EQ(forked.body["data"]["collection"]["forked_from_id"], original);
  EXPECT_EQ(drawn_tree(server, carol, personal),
            (std::vector<std::string>{"From the docs", "  Orders", "    Create", "    List", "  Health"}));
  auto stored = *server.sql(
      "SELECT coalesce(c.auth, '') || coalesce(c.scripts, '') || group_concat(coalesce(i.request, '')) FROM "
      "collections c JOIN collection_items i ON i.collection_id = c.id WHERE c.id = " +
      std::to_string(copy));
  // The published form goes further than a fork by a member into another workspace is shown to go:
  // scripts and a literal header value have to be missing too, not just the auth.
  for (const char* hidden : {"literal-public-token", "header-literal", "pm.environment"}) {
    EXPECT_EQ(stored.find(hidden), std::string::npos) << hidden;
  }

  // Carol is no member of the original's workspace: she compares with the published copy.
  auto level = server.post("collection_pull_data", {{"collection_id", copy}}, carol.token);
  ASSERT_EQ(level.status, 200) << level.raw;
  EXPECT_EQ(level.body["data"]["source"]["access"], "public");
  EXPECT_FALSE(level.body["data"]["source"].contains("workspace"));
  // The original still holds the secrets that the copy lacks. All 4 items count as level because
  // the comparison reads the original in its published form.
  EXPECT_EQ(level.body["data"]["diff"]["unchanged"], 4);
  EXPECT_EQ(level.body["data"]["diff"]["collection"], false);
  // Nothing is published again after this rename, yet Carol's comparison shows it at once: the
  // published form follows the original as it is now. The label is the original's new name, while
  // her copy still says "Health" until the pull.
  ok("collection_item_store", {{"id", health}, {"name", "Ping"}, {"force", true}});
  EXPECT_EQ(diff(carol, copy)["changed"], json::array({"GET Ping"}));
  ASSERT_EQ(server.post("collection_pull", {{"collection_id", copy}}, carol.token).status, 200);
  EXPECT_EQ(diff(carol, copy)["unchanged"], 4);

  // Once unpublished, the link forks nothing and the copy has no original to read.
  ok("docs_unpublish", {{"collection_id", original}});
  auto again =
      server.post("collection_fork", {{"token", token}, {"workspace_id", personal}, {"name", "Again"}}, carol.token);
  EXPECT_EQ(again.status, 404) << again.raw;
  // This is 404 and not 422: the original still exists and the copy is still its fork, but Carol
  // has lost the way to read it, just as a removed member does.
  EXPECT_EQ(server.post("collection_pull_data", {{"collection_id", copy}}, carol.token).status, 404);
}

}  // namespace
}  // namespace velmora::backend::testing
