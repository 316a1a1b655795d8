// The store functions the send actions build on, against a real SQLite file: the
// variable sources of one user, current values written back by scripts, history
// rows and the day's counter; and the sealing of values at rest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "db/migrations.h"
#include "security/secret_box.h"
#include "store/current_values.h"
#include "store/environments.h"
#include "store/history.h"
#include "store/send_counts.h"
#include "store/variable_sources.h"
#include "store/workspaces.h"
#include "support/temp_folder.h"

namespace velmora::backend {
namespace {

using store::Variable;

// Gives each test a newly migrated SQLite file in a temporary folder, holding two users, a team
// workspace with its globals and one environment, Dev. The tests call the store functions directly
// with the connection, the SecretBox and the ids kept here, and read back through other store
// functions. Ada owns the shared values; Vic is the second user, who shows what is kept apart per
// user. The last test uses SecretBox alone and needs none of this.
class SendRecordsTest : public ::testing::Test {
 protected:
  static std::filesystem::path make_folder() { return testing::make_temp_folder("velmora-send-records-test"); }

  void SetUp() override {
    migrate(db);
    // The order matters: the first row in the empty table gets id 1 and the second id 2, which
    // kAda and kVic take for granted.
    for (const char* name : {"ada", "vic"}) {
      db.prepare("INSERT INTO users (name, email, password_hash, created_at) VALUES (?, ?, 'unused', 1)")
          .bind_all(name, std::string(name) + "@example.com")
          .run();
    }
    workspace = store::create_workspace(db, {"Team", std::nullopt, store::kTeamWorkspace, kAda}, 1);
    globals = store::globals_of(db, workspace);
    ASSERT_TRUE(store::save_environment(
        db, box, globals,
        {std::nullopt, std::vector<Variable>{{"host", "global.test"}, {"region", "eu"}}, std::nullopt, kAda, 2}));
    // Besides plain rows, this holds a disabled one and a second token. All four are stored, but a
    // send sees only host and the later token.
    dev = store::create_environment(db, box, workspace, "Dev",
                                    {{"host", "dev.test"},
                                     {"token", "s3cr3t", "secret"},
                                     {"off", "x", "default", false},
                                     {"token", "newer", "secret"}},
                                    kAda, 2);
  }

  void TearDown() override { std::filesystem::remove_all(folder); }

  static constexpr std::int64_t kAda = 1;
  static constexpr std::int64_t kVic = 2;
  // Members are built in the order they are declared, and db uses both folder and write_lock, so
  // those two must stay above it.
  std::filesystem::path folder = make_folder();
  std::mutex write_lock;
  Connection db{(folder / "velmora.sqlite").string(), write_lock};
  // 64 hex digits, the length from_hex accepts.
  SecretBox box = *SecretBox::from_hex(std::string(64, '7'));
  std::int64_t workspace = 0;
  std::int64_t globals = 0;
  std::int64_t dev = 0;
};

// Flattens each source to one line, such as "global region=us personal", so that a single
// comparison covers order, value and flags.
std::vector<std::string> lines(const std::vector<store::VariableSource>& sources) {
  std::vector<std::string> out;
  for (const auto& s : sources) {
    out.push_back(std::string(s.source) + " " + s.key + "=" + s.value + (s.secret ? " secret" : "") +
                  (s.personal ? " personal" : ""));
  }
  return out;
}

TEST_F(SendRecordsTest, SourcesListTheGlobalsFirstWithEachUsersOwnValues) {
  store::replace_current_values(db, box, dev, kVic, {{"host", "vic.test"}});
  store::replace_current_values(db, box, globals, kVic, {{"region", "us"}});
  // Personal values replace the shared text in place and do not add lines. Of the two token rows
  // the later one counts, and off is absent because it is disabled.
  EXPECT_EQ(lines(store::variable_sources(db, box, workspace, dev, kVic)),
            (std::vector<std::string>{"global host=global.test", "global region=us personal",
                                      "environment host=vic.test personal", "environment token=newer secret"}));
  EXPECT_EQ(lines(store::variable_sources(db, box, workspace, dev, kAda)),
            (std::vector<std::string>{"global host=global.test", "global region=eu", "environment host=dev.test",
                                      "environment token=newer secret"}));
  // Without an environment only the two globals are left.
  EXPECT_EQ(lines(store::variable_sources(db, box, workspace, std::nullopt, kAda)).size(), 2u);
}

TEST_F(SendRecordsTest, ScriptWritesSetAndUnsetAndLeaveTheRest) {
  store::replace_current_values(db, box, dev, kVic, {{"host", "vic.test"}, {"token", "mine"}});
  // Unlike replace_current_values, this merges: session is added, host is overwritten and token is
  // removed. Unsetting absent, which was never set, does no harm.
  store::write_current_values(db, box, dev, kVic, {{"session", "abc"}, {"host", "later.test"}}, {"token", "absent"});
  EXPECT_EQ(store::current_values(db, box, dev, kVic),
            (std::map<std::string, std::string>{{"host", "later.test"}, {"session", "abc"}}));
  EXPECT_TRUE(store::current_values(db, box, dev, kAda).empty());
}

TEST_F(SendRecordsTest, AddedVariablesGoAfterTheOthersAndRaiseTheVersion) {
  store::append_variables(db, box, dev, {{"session", ""}, {"key", "k", "secret"}}, kVic, 3);
  auto vars = store::variables_of(db, box, dev);
  // The four rows from SetUp, with the disabled and the repeated one, plus the two new ones, which
  // therefore sit at positions 4 and 5.
  ASSERT_EQ(vars.size(), 6u);
  EXPECT_EQ(vars[4].key, "session");
  EXPECT_EQ(vars[5].value, "k");
  // Two variables added in one call leave the version at 2, so the call counts as one change.
  EXPECT_EQ(store::find_environment(db, dev)->version, 2);
  EXPECT_EQ(store::find_environment(db, dev)->updated_by_name, "vic");
}

TEST_F(SendRecordsTest, AHistoryRowReadsBackAsWritten) {
  store::NewHistoryEntry entry;
  entry.workspace_id = workspace;
  entry.user_id = kAda;
  entry.item_name = "List users";
  entry.environment_id = dev;
  entry.via = "cloud";
  entry.method = "POST";
  entry.url = "https://api.test/users";
  entry.status = 201;
  entry.duration_ms = 35;
  entry.size = 120;
  entry.request_json = R"({"url":"https://api.test/users","method":"POST"})";
  entry.response_meta_json = R"({"status":201})";
  entry.response_body = "{}";
  auto id = store::append_history(db, entry, 1767225600);
  // A send that got no answer: the status, response details and body are unset, not blank, and
  // only the error tells what happened.
  auto failed = entry;
  failed.status.reset();
  failed.response_meta_json.reset();
  failed.response_body.reset();
  failed.error = "timeout";
  auto later = store::append_history(db, failed, 1767225601);

  auto page = store::history_page(db, workspace, kAda, 50, 0);
  ASSERT_EQ(page.size(), 2u);
  // The newest send comes first, though it was written last.
  EXPECT_EQ(page[0].id, later);
  EXPECT_FALSE(page[0].status.has_value());
  auto row = store::find_history(db, id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->entry.item_name, "List users");
  EXPECT_EQ(row->entry.status, 201);
  EXPECT_EQ(row->request_json, entry.request_json);
  EXPECT_EQ(row->response_meta_json, entry.response_meta_json);
  EXPECT_EQ(store::find_history(db, later)->error, "timeout");
  // History is kept per user, so Vic finds nothing in the same workspace.
  EXPECT_TRUE(store::history_page(db, workspace, kVic, 50, 0).empty());
  // The environment may go; its sends stay in history.
  store::delete_environment(db, dev);
  EXPECT_TRUE(store::find_history(db, id).has_value());
}

TEST_F(SendRecordsTest, TheCounterCountsPerUserAndUtcDay) {
  constexpr std::int64_t kMidnight = 1767225600;  // 2026-01-01T00:00:00Z
  // One second before midnight belongs to the day before, so the send at midnight starts again at
  // 1.
  EXPECT_EQ(store::count_send(db, kAda, kMidnight - 1), 1);
  EXPECT_EQ(store::count_send(db, kAda, kMidnight), 1);
  // The last second of the same day, so this is its second send; one second later, at 86400, the
  // count below is 0.
  EXPECT_EQ(store::count_send(db, kAda, kMidnight + 86399), 2);
  EXPECT_EQ(store::count_send(db, kVic, kMidnight), 1);
  // Reading does not count as a send: the number is still 2.
  EXPECT_EQ(store::sends_today(db, kAda, kMidnight + 10), 2);
  EXPECT_EQ(store::sends_today(db, kAda, kMidnight + 86400), 0);
}

TEST(SecretBoxTest, SealsSoOnlyTheSameKeyOpens) {
  auto box = *SecretBox::from_hex(std::string(64, 'a'));
  auto other = *SecretBox::from_hex(std::string(64, 'b'));
  auto sealed = box.seal("s3cr3t");
  EXPECT_EQ(sealed.find("s3cr3t"), std::string::npos);
  // Sealing the same text twice gives different results, so sealed values cannot be compared to
  // find equal ones.
  EXPECT_NE(box.seal("s3cr3t"), sealed);
  EXPECT_EQ(box.open(sealed), "s3cr3t");
  EXPECT_EQ(box.open(box.seal("")), "");
  EXPECT_FALSE(other.open(sealed));
  auto altered = sealed;
  // Picks a character that differs from the one there, so the text is changed whatever it held.
  altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
  // A changed text fails to open and does not come back as other plain text.
  EXPECT_FALSE(box.open(altered));
  EXPECT_FALSE(box.open("not sealed"));
  // One digit short, the right length with a character that is not hex, and whole bytes but one
  // too many.
  for (std::string key : {std::string(63, 'a'), std::string(64, 'g'), std::string(66, 'a')}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(SecretBox::from_hex(key).ok());
  }
}

}  // namespace
}  // namespace velmora::backend
