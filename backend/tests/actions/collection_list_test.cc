// The workspace's collection list: written as text straight from the rows, byte for byte
// what the records' tree dumped, over a real SQLite file with every kind of name; and kept
// per workspace generation in the real server, so every action that changes what the list
// shows must make the next list read the rows again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "actions/collection_list.h"
#include "actions/collection_records.h"
#include "api/action.h"
#include "api/json_text.h"
#include "db/migrations.h"
#include "store/collection_items.h"
#include "store/collections.h"
#include "store/workspaces.h"
#include "support/backend_process.h"
#include "support/collection_helpers.h"
#include "support/temp_folder.h"

namespace velmora::backend {
namespace {

using nlohmann::json;

// The reply as the router writes it from a tree of records, as the list was built before
// it was written from the rows: every item read into a record of its own.
std::string tree_reply(Connection& db, std::int64_t workspace_id) {
  // Ordered JSON keeps keys in the order they were inserted, while plain json sorts them. The byte
  // comparison depends on that order, so collections must go in before items below.
  auto collections = nlohmann::ordered_json::array();
  for (const auto& collection : store::collections_of_workspace(db, workspace_id)) {
    collections.push_back(collection_json(collection));
  }
  auto items = nlohmann::ordered_json::array();
  // The ORDER BY is part of what is compared: items come by collection, then parent, then place,
  // with the id settling equal places. SQLite sorts NULL first, so a collection's top-level items
  // come before those inside folders.
  auto rows = db.prepare(
      "SELECT i.id, i.collection_id, i.parent_id, i.type, i.name, i.method, i.sort_order, i.version"
      " FROM collection_items i JOIN collections c ON c.id = i.collection_id"
      " WHERE c.workspace_id = ? ORDER BY i.collection_id, i.parent_id, i.sort_order, i.id");
  rows.bind_all(workspace_id);
  while (rows.step()) {
    // The columns are read by position, so this list and the SELECT must change together. Column 2
    // is optional because a top-level item has no parent.
    items.push_back(item_json({rows.int64(0), rows.int64(1), rows.optional_int64(2), rows.text(3), rows.text(4),
                               rows.text(5), rows.int64(6), rows.int64(7)}));
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::object();
  list["collections"] = std::move(collections);
  list["items"] = std::move(items);
  return answer(Success{std::move(list), {}}).text();
}

// Hands the finished text to the same answer() that tree_reply uses, so a comparison of the two
// covers the wrapping around the data as well as the list itself. The server tests below use it
// too.
std::string text_reply(Connection& db, std::int64_t workspace_id) {
  Success reply;
  reply.data_text = std::make_shared<const std::string>(collection_list_text(db, workspace_id));
  return answer(std::move(reply)).text();
}

// The arguments ask for compact output (-1), leave non-ASCII characters as they are (false), and
// put U+FFFD in place of bad UTF-8. With the default handler, dump would throw on such text.
std::string dumped(const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(JsonTextTest, StringsComeOutAsTheRepliesDumpWritesThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // The wanted text is spelled out instead of taken from the serializer, so both writers are held
  // to it. The control character case passes its length, 4, because a string built from the bare
  // literal would end at its leading NUL. Three bytes of 0x02 grow to six characters each, which
  // with the quotes makes 20.
  const Case cases[] = {
      {"plain", "List users", R"("List users")"},
      {"empty", "", R"("")"},
      {"quotes and backslashes", R"(say "hi" \ C:\tmp)", R"("say \"hi\" \\ C:\\tmp")"},
      {"named escapes", "a\bb\fc\nd\re\tf", R"("a\bb\fc\nd\re\tf")"},
      {"other control characters in lower-case hex", std::string("\0\x01\x1f|", 4), R"("\u0000\u0001\u001f|")"},
      {"delete and slash stay", "\x7f/", "\"\x7f/\""},
      {"two, three and four byte characters", "é€𝄞", "\"é€𝄞\""},
      {"every byte escaped", std::string(3, '\x02'), R"("\u0002\u0002\u0002")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is exactly as long as the bound, so json_string_bound must cover the quotes and
    // the longest escapes. The writer returns the end of what it wrote, and the text is cut there
    // because the buffer may be longer.
    std::string out(json_string_bound(c.text), '\0');
    char* end = write_json_string(out.data(), c.text);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(out.data(), end), c.want);
    EXPECT_EQ(dumped(c.text), c.want);
  }
}

TEST(JsonTextTest, TextsThatAreNotUtf8AreLeftToTheSerializer) {
  struct Case {
    const char* name;
    std::string text;
    std::string dumped;  // what the serializer makes of it
  };
  // The number of U+FFFD marks follows the serializer: the three bytes of a surrogate give three
  // marks and the four bytes past U+10FFFF give four, but a sequence cut off by the end of the
  // text gives one.
  const Case cases[] = {
      {"a lone continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"an overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"a surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80!", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!\""},
      {"a sequence cut at the end", "ok\xE2\x82", "\"ok\xEF\xBF\xBD\""},
      {"bad bytes beside escapes", "\"\x01\xFF", "\"\\\"\\u0001\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out(json_string_bound(c.text), '\0');
    // A null return is how the writer refuses text that is not UTF-8. The last case puts a quote
    // and a control character before the bad byte, so the refusal must also come after characters
    // that need escaping.
    EXPECT_EQ(write_json_string(out.data(), c.text), nullptr);
    EXPECT_EQ(dumped(c.text), c.dumped);
  }
}

TEST(JsonTextTest, NumbersAtTheirLongest) {
  // Room for two numbers at their bound and the comma between them. The lowest value takes 20
  // characters with its sign and the highest 19, so 40 are written here.
  char out[2 * kJsonNumberBound + 1];
  // The returned end is where the next write starts. The comma goes there, and the second number
  // follows straight after it.
  char* end = write_json_number(out, std::numeric_limits<std::int64_t>::min());
  *end++ = ',';
  end = write_json_number(end, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(std::string(out, end), "-9223372036854775808,9223372036854775807");
}

class CollectionListTextTest : public ::testing::Test {
 protected:
  static std::filesystem::path make_folder() { return testing::make_temp_folder("velmora-collection-list-test"); }

  void SetUp() override {
    migrate(db);
    // The user's name holds quotes, so the last editor's name shown with a collection needs
    // escaping too.
    db.prepare("INSERT INTO users (name, email, password_hash, created_at) VALUES ('Ada \"A\" Lovelace', 'a@x', '', 1)")
        .run();
    workspace = store::create_workspace(db, {"Team", std::nullopt, store::kTeamWorkspace, 1}, 1);
  }

  // The database is still open here, since the fixture's members are destroyed after TearDown.
  // POSIX lets open files be removed.
  void TearDown() override { std::filesystem::remove_all(folder); }

  // An optional field left out is stored as no value, which is not the same as an empty string.
  std::int64_t collection(const std::string& name, std::optional<std::string> auth = std::nullopt,
                          std::optional<std::string> scripts = std::nullopt,
                          std::optional<std::string> description = std::nullopt) {
    return store::insert_collection(db, {workspace, name, std::move(description), std::move(auth), std::move(scripts)},
                                    1, 2);
  }

  std::int64_t item(std::int64_t collection_id, std::optional<std::int64_t> parent, std::string_view type,
                    const std::string& name, const std::string& method = "") {
    std::optional<std::string> request;
    // The method is pasted into the JSON as it stands, so callers must pass one that needs no
    // escaping. Folders get no request at all.
    if (type == store::kRequestItem) request = R"({"method":")" + method + R"("})";
    return store::insert_item(db, {collection_id, parent, type, name, method, request, std::nullopt}, 1, 3);
  }

  // Members are built in the order they are declared: the connection needs the folder for its path
  // and takes the lock, so both must stay above it.
  std::filesystem::path folder = make_folder();
  std::mutex write_lock;
  Connection db{(folder / "velmora.sqlite").string(), write_lock};
  std::int64_t workspace = 0;
};

TEST_F(CollectionListTextTest, AnEmptyWorkspaceAndOneWithoutItems) {
  // The literal fixes the exact bytes of an empty list. The comparisons after it would also pass
  // if both writers were wrong in the same way.
  EXPECT_EQ(text_reply(db, workspace), R"({"data":{"collections":[],"items":[]}})");
  EXPECT_EQ(text_reply(db, workspace), tree_reply(db, workspace));
  collection("Empty");
  EXPECT_EQ(text_reply(db, workspace), tree_reply(db, workspace));
}

TEST_F(CollectionListTextTest, AVariedWorkspaceReadsByteForByteAsTheTreeDumpedIt) {
  // The auth's keys are not in alphabetical order, and it holds a fraction and a null, so a writer
  // that alone reordered or reformatted stored JSON would differ from the other.
  auto shop = collection("Shop \"v2\" \\ é€𝄞", R"({"type":"bearer","bearer":{"token":"{{t}}"},"z":1,"a":[1.5,null]})",
                         R"({"pre":"pm.x = \"1\";\n","test":""})", "# Shop\n\n\"quoted\"\ttab");
  // The name is split into two literals because a hex escape takes in all the hex digits after it:
  // written together, the c of "controls" would become part of \x01. The auth is not JSON on
  // purpose, and the list must show it as null.
  auto unreadable = collection(std::string("Tabs\tand\x01"
                                           "controls\x1f"),
                               "not json", "{}");
  collection("Empty folder holder");
  // The fork's original is the shop; the second collection lost its last editor.
  db.prepare("UPDATE collections SET forked_from_id = ? WHERE id = ?").bind_all(shop, unreadable).run();
  db.prepare("UPDATE collections SET updated_by = NULL WHERE id = ?").bind_all(unreadable).run();

  auto orders = item(shop, std::nullopt, store::kFolderItem, "Orders");
  item(shop, orders, store::kFolderItem, "Empty inside");
  item(shop, orders, store::kRequestItem, "Create \"order\"", "POST");
  item(shop, orders, store::kRequestItem, "Ünïcödé 注文 🚚", "PATCH");
  // The length, 12, keeps the text after the NUL, which a plain literal would lose.
  item(shop, std::nullopt, store::kRequestItem, std::string("Nul\0byte\n\r\b\f", 12), "GET");
  // Each group is broken in its own way: a lead byte without its continuation, a surrogate, a code
  // past U+10FFFF, a lone continuation byte, and a sequence cut off at the end.
  item(shop, std::nullopt, store::kRequestItem, "Bad \xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 \x80 end\xE2\x82", "GET");
  item(unreadable, std::nullopt, store::kRequestItem, "", "DELETE");
  // Folders as deep as they may go, with a request at the bottom.
  std::optional<std::int64_t> parent;
  // The parent starts out empty, so Level 0 lies at the top and each later folder goes into the
  // one before it.
  for (int depth = 0; depth < 64; ++depth)
    parent = item(shop, parent, store::kFolderItem, "Level " + std::to_string(depth));
  item(shop, parent, store::kRequestItem, "Deepest", "OPTIONS");
  // Places out of order and a version past the first.
  db.prepare("UPDATE collection_items SET sort_order = 7, version = 12 WHERE id = ?").bind_all(orders).run();

  const std::string text = text_reply(db, workspace);
  EXPECT_EQ(text, tree_reply(db, workspace));
  // Six items in the shop before the nested folders, one in the second collection, 64 folders and
  // the request at the bottom make 72.
  EXPECT_EQ(json::parse(text)["data"]["items"].size(), 72u);
  EXPECT_NE(text.find(R"("name":"Ünïcödé 注文 🚚")"), std::string::npos);
  EXPECT_NE(text.find(R"("name":"Nul\u0000byte\n\r\b\f")"), std::string::npos);
  // Fixes the order of these keys as well as their values: unreadable auth becomes null, while the
  // scripts stay an object.
  EXPECT_NE(text.find(R"("auth":null,"scripts":{},"version":1,"forked_from_id":)" + std::to_string(shop) +
                      R"(,"updated_by_name":null})"),
            std::string::npos);
}

}  // namespace

namespace testing {
namespace {

// Every action that changes what a workspace's list shows, against the real server: the list
// is read (and kept), the action runs, and the next list must be the one the rows give now.
class CollectionListGenerationsTest : public ::testing::Test {
 protected:
  // Ada made both teams, and Grace is an editor of the first alone, so the cases that write to the
  // other team run as Ada.
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    grace = server.make_user("Grace", "grace@example.com");
    team = make_team(server, ada, "Shop team");
    other = make_team(server, ada, "Other team");
    add_member(server, ada, team, grace, "editor");
    shop = new_collection(server, ada, team, "Shop");
    folder = new_item(server, ada, shop, 0, "folder", "Orders");
    request = new_item(server, grace, shop, 0, "request", "List orders");
  }

  // Returns the raw reply, because a parsed one would hide differences in bytes. Calling it also
  // leaves a kept list in the server, which the cases rely on.
  std::string listed(std::int64_t workspace_id) const {
    auto reply = server.post("collection_list", {{"workspace_id", workspace_id}}, ada.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.raw;
  }

  // The reply the rows give now, written here from the server's database file.
  std::string from_rows(std::int64_t workspace_id) const {
    // A connection of its own reads the file past whatever list the server keeps, so the result
    // can't be stale in the same way.
    std::mutex lock;
    Connection db(server.database_path(), lock);
    return text_reply(db, workspace_id);
  }

  json ok(const std::string& action, const json& body, const TestUser& user) const {
    auto reply = server.post(action, body, user.token);
    EXPECT_EQ(reply.status, 200) << action << ": " << reply.raw;
    return reply.body["data"];
  }

  std::int64_t version_of(std::int64_t item_id) const {
    return ok("collection_item_data", {{"id", item_id}}, ada)["version"].get<std::int64_t>();
  }

  BackendProcess server;
  TestUser ada, grace;
  std::int64_t team = 0, other = 0, shop = 0, folder = 0, request = 0;
};

TEST_F(CollectionListGenerationsTest, EveryChangeToTheListMakesItAgain) {
  // The cases share these ids by reference and run in order on one server: billing is made first
  // and later receives the moved request, copy is deleted after it is made, and fork is pulled
  // into. Moving a case can break those after it.
  std::int64_t billing = 0, copy = 0, fork = 0, gone = 0, reused = 0;
  struct Case {
    const char* name;
    std::function<std::vector<std::int64_t>()> run;  // returns the workspaces whose lists it changes
  };
  const std::vector<Case> cases = {
      {"a new collection",
       [&] {
         billing = new_collection(server, grace, team, "Billing");
         return std::vector{team};
       }},
      {"a collection renamed",
       [&] {
         ok("collection_store", {{"id", shop}, {"name", "Shop v2"}, {"force", true}}, grace);
         return std::vector{team};
       }},
      {"a collection's auth, scripts and documentation",
       [&] {
         ok("collection_store",
            {{"id", shop},
             {"auth", {{"type", "bearer"}, {"bearer", {{"token", "{{t}}"}}}}},
             {"scripts", {{"pre", "pm.x = 1;"}, {"test", ""}}},
             {"description", "# Shop"},
             {"force", true}},
            ada);
         return std::vector{team};
       }},
      {"a new folder",
       [&] {
         new_item(server, grace, shop, folder, "folder", "Refunds");
         return std::vector{team};
       }},
      {"a new request",
       [&] {
         new_item(server, grace, shop, folder, "request", "Create");
         return std::vector{team};
       }},
      {"a request saved with its version",
       [&] {
         // The list shows an item's method and version but not its URL. The version is read just
         // before the save because force is off.
         ok("collection_item_store",
            {{"id", request},
             {"request", {{"method", "POST"}, {"url", "https://example.com/orders"}}},
             {"version", version_of(request)},
             {"force", false}},
            grace);
         return std::vector{team};
       }},
      {"a request renamed",
       [&] {
         ok("collection_item_store", {{"id", request}, {"name", "All orders"}, {"force", true}}, ada);
         return std::vector{team};
       }},
      {"an item moved into a folder",
       [&] {
         ok("collection_item_move", {{"id", request}, {"collection_id", shop}, {"parent_id", folder}, {"position", 0}},
            grace);
         return std::vector{team};
       }},
      {"an item moved to another collection",
       [&] {
         ok("collection_item_move",
            {{"id", request}, {"collection_id", billing}, {"parent_id", nullptr}, {"position", 0}}, grace);
         return std::vector{team};
       }},
      {"an item duplicated",
       [&] {
         copy = ok("collection_item_duplicate", {{"id", request}}, grace)["id"].get<std::int64_t>();
         return std::vector{team};
       }},
      {"an item deleted",
       [&] {
         ok("collection_item_delete", {{"id", copy}}, grace);
         return std::vector{team};
       }},
      {"a collection duplicated",
       [&] {
         ok("collection_duplicate", {{"id", billing}}, grace);
         return std::vector{team};
       }},
      {"a collection file imported",
       [&] {
         json file = {{"info", {{"name", "Imported"}}},
                      {"item", {{{"name", "Ping"}, {"request", {{"method", "GET"}, {"url", "https://x.test/"}}}}}}};
         ok("import_store", {{"workspace_id", team}, {"data", file}}, grace);
         return std::vector{team};
       }},
      {"a workspace's backup restored into another",
       [&] {
         json backup = ok("export_workspace", {{"workspace_id", team}}, ada);
         ok("import_store", {{"workspace_id", other}, {"data", backup}}, ada);
         return std::vector{other};
       }},
      {"a fork in the same workspace",
       [&] {
         ok("collection_fork", {{"collection_id", shop}, {"workspace_id", team}, {"name", "Shop fork"}}, grace);
         return std::vector{team};
       }},
      {"a fork into another workspace",
       [&] {
         fork =
             ok("collection_fork", {{"collection_id", shop}, {"workspace_id", other}, {"name", "Shop copy"}}, ada)["id"]
                 .get<std::int64_t>();
         return std::vector{other};
       }},
      {"a pull into the fork",
       [&] {
         // The new request changes the original's list, and the pull then brings the change to the
         // fork's workspace, so both lists must be made again.
         new_item(server, ada, shop, 0, "request", "Health");
         ok("collection_pull", {{"collection_id", fork}}, ada);
         return std::vector{team, other};
       }},
      {"the original of a fork in another workspace deleted",
       [&] {
         // The other workspace is not named in this call, yet its list shows which collection the
         // fork came from, so it has to change as well.
         ok("collection_delete", {{"id", shop}}, grace);
         return std::vector{team, other};
       }},
      {"a workspace holding the original of a fork deleted",
       [&] {
         auto doomed = make_team(server, ada, "Doomed");
         auto original = new_collection(server, ada, doomed, "Original");
         ok("collection_fork", {{"collection_id", original}, {"workspace_id", other}, {"name", "Kept fork"}}, ada);
         // The fork has just made this list stale. Reading it again keeps a fresh one, so that the
         // deletion alone must make it stale; otherwise the fork would hide a deletion that did
         // not.
         listed(other);
         ok("workspace_delete", {{"id", doomed}}, ada);
         return std::vector{other};
       }},
      {"a deleted workspace's id given to a new one",
       [&] {
         gone = make_team(server, ada, "Gone");
         new_collection(server, ada, gone, "Left behind");
         // Keeps a list with a collection in it under this id, which would show up in the new
         // workspace if it outlived the deletion.
         listed(gone);
         ok("workspace_delete", {{"id", gone}}, ada);
         reused = make_team(server, ada, "Reused");
         return std::vector{reused};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::int64_t, std::string> before;
    for (auto workspace_id : {team, other}) {
      before[workspace_id] = listed(workspace_id);
      // Stops the test if the lists differ before the action, since the comparison after it would
      // then say nothing about that action.
      ASSERT_EQ(before[workspace_id], from_rows(workspace_id));
    }
    for (auto workspace_id : c.run()) {
      const std::string now = from_rows(workspace_id);
      // A workspace made during the case has no earlier list. Without this check, the map would
      // add an empty string for it and the comparison would pass without meaning.
      if (before.count(workspace_id)) {
        EXPECT_NE(now, before[workspace_id]) << "the action changed nothing listed";
      }
      EXPECT_EQ(listed(workspace_id), now);
    }
  }
  // The new workspace really was given the old one's id, so its first list met a kept one.
  EXPECT_EQ(reused, gone);
  EXPECT_EQ(listed(reused), R"({"data":{"collections":[],"items":[]}})");
}

TEST_F(CollectionListGenerationsTest, AKeptListStillChecksTheCallersMembership) {
  // Makes sure the server has already built the list, so the refusals below are given while one is
  // there to hand out.
  ASSERT_EQ(listed(team), from_rows(team));
  auto outsider = server.make_user("Xena", "xena@example.com");
  auto refused = server.post("collection_list", {{"workspace_id", team}}, outsider.token);
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.body["message"], "This workspace does not exist, or you are not a member of it.");
  // Grace could read this list until now. Her removal must count on the very next request, whether
  // or not the list itself is made again.
  ok("workspace_member_remove", {{"workspace_id", team}, {"user_id", grace.id}}, ada);
  EXPECT_EQ(server.post("collection_list", {{"workspace_id", team}}, grace.token).status, 404);
}

}  // namespace
}  // namespace testing
}  // namespace velmora::backend
