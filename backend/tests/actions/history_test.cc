// History and the day's send counter through the real server. Rows are written here
// straight into the database, as the send actions will write them.
#include <gtest/gtest.h>

#include <ctime>

#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

// Checks who may list, open and clear history entries, and how the day's sends are counted. Rows
// are inserted by SQL with chosen times and owners, because the tests need fixed timestamps and
// entries of several users, and are then read through the server's actions. Ada owns the team, Vic
// is a viewer in it and Xena is outside, so a test can set a teammate's view against an
// outsider's. Nothing here sends a request to the urls in the rows.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    vic = server.make_user("Vic", "vic@example.com");
    xena = server.make_user("Xena", "xena@example.com");
    team = make_team(server, ada, "Team");
    add_member(server, ada, team, vic, "viewer");
  }

  // Adds one history row of the user and returns its id.
  std::int64_t sent(const TestUser& user, std::int64_t workspace, const std::string& url, std::int64_t at,
                    const std::string& status = "200") const {
    // The status is passed as SQL text so that "NULL" can stand for a send without one. Url and
    // status are pasted into the statement as they are, so neither may contain a quote.
    auto id = server.sql(
        "INSERT INTO history (workspace_id, user_id, item_name, via, method, url, status, duration_ms, request,"
        " response_meta, response_body, error, created_at) VALUES (" +
        std::to_string(workspace) + ", " + std::to_string(user.id) + ", NULL, 'agent', 'GET', '" + url + "', " +
        status + ", 12, '{\"method\":\"GET\",\"url\":\"" + url + "\"}', '{\"status\":" + status +
        ",\"headers\":[]}', '{\"ok\":true}', NULL, " + std::to_string(at) + ") RETURNING id");
    return std::stoll(id.value_or("0"));
  }

  // Sets workspace_id after taking the extra fields, so this helper lists the team's history
  // whatever the caller passes in.
  Reply list(const TestUser& user, nlohmann::json extra = nlohmann::json::object()) const {
    extra["workspace_id"] = team;
    return server.post("history_list", extra, user.token);
  }

  // The limit of 100 is what the counter test expects to read back.
  BackendProcess server{{"--daily-send-limit", "100"}};
  TestUser ada, vic, xena;
  std::int64_t team = 0;
};

TEST_F(HistoryTest, TheListIsTheCallersOwnNewestFirst) {
  auto old = sent(ada, team, "https://api.test/old", 1767225600);  // 2026-01-01T00:00:00Z
  // 3,600 seconds after the first row, hence 01:00:00Z below. It has no status, which the list
  // must show as null.
  auto recent = sent(ada, team, "https://api.test/new", 1767229200, "NULL");
  // This row and the personal one are newer than both expected entries, so if either slipped
  // through it would appear at the top and raise the total.
  sent(vic, team, "https://api.test/vic", 1767229300);
  auto personal = server.post("workspace_list", {}, ada.token).body["data"][0]["id"].get<std::int64_t>();
  sent(ada, personal, "https://api.test/personal", 1767229400);

  auto reply = list(ada);
  ASSERT_EQ(reply.status, 200) << reply.raw;
  // Compares the complete answer, so it also fixes the defaults of page 1 and 50 per page, and an
  // extra field would fail it.
  EXPECT_EQ(reply.body["data"], nlohmann::json::parse(R"({"index": [
      {"id": )" + std::to_string(recent) + R"(, "method": "GET", "url": "https://api.test/new", "item_name": null,
       "status": null, "duration_ms": 12, "created_at": "2026-01-01T01:00:00Z"},
      {"id": )" + std::to_string(old) + R"(, "method": "GET", "url": "https://api.test/old", "item_name": null,
       "status": 200, "duration_ms": 12, "created_at": "2026-01-01T00:00:00Z"}],
      "page": 1, "per_page": 50, "total": 2})"));

  // With one entry per page, page 2 skips the newer entry and holds the old one.
  auto second_page = list(ada, {{"page", 2}, {"per_page", 1}});
  ASSERT_EQ(second_page.status, 200) << second_page.raw;
  ASSERT_EQ(second_page.body["data"]["index"].size(), 1u);
  EXPECT_EQ(second_page.body["data"]["index"][0]["id"], old);
  // This page number still fits a signed 64-bit integer, but multiplied by 50 entries per page it
  // no longer does. The answer must be an empty page and not an error or a wrapped offset.
  EXPECT_TRUE(list(ada, {{"page", 9000000000000000000}}).body["data"]["index"].empty());

  struct Refusal {
    std::string_view name;
    nlohmann::json extra;
    std::string message;
  };
  // 101 and 0 lie just outside the allowed range on either side.
  const Refusal refusals[] = {
      {"a page of more than 100", {{"per_page", 101}}, "The per page field may be at most 100."},
      {"page 0", {{"page", 0}}, "The page field must be a positive integer."},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto refused = list(ada, r.extra);
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.body["message"], r.message);
  }
  // An outsider gets 404, as if the workspace did not exist; a caller without a token gets 401.
  EXPECT_EQ(list(xena).status, 404);
  EXPECT_EQ(server.post("history_list", {{"workspace_id", team}}).status, 401);
}

TEST_F(HistoryTest, AnEntryOpensOnlyForItsOwner) {
  auto mine = sent(ada, team, "https://api.test/users?page=2", 1767225600);
  auto reply = server.post("history_data", {{"id", mine}}, ada.token);
  ASSERT_EQ(reply.status, 200) << reply.raw;
  const auto& data = reply.body["data"];
  EXPECT_EQ(data["url"], "https://api.test/users?page=2");
  // The request comes back as a JSON object although the column holds text. The response body
  // stays a string even when it contains JSON.
  EXPECT_EQ(data["request"], nlohmann::json({{"method", "GET"}, {"url", "https://api.test/users?page=2"}}));
  EXPECT_EQ(data["response_meta"], nlohmann::json({{"status", 200}, {"headers", nlohmann::json::array()}}));
  EXPECT_EQ(data["response_body"], "{\"ok\":true}");
  EXPECT_TRUE(data["error"].is_null());

  // A teammate's entry, an outsider and a missing id all get the same answer.
  auto missing = server.post("history_data", {{"id", 999999}}, ada.token);
  EXPECT_EQ(missing.status, 404);
  for (const auto* who : {&vic, &xena}) {
    auto refused = server.post("history_data", {{"id", mine}}, who->token);
    EXPECT_EQ(refused.status, 404);
    // The whole body is compared and not just the status, so the wording can't give away that the
    // entry exists.
    EXPECT_EQ(refused.body, missing.body);
  }
  // Someone who left the workspace no longer reads what they sent there.
  auto vics = sent(vic, team, "https://api.test/vic", 1767225600);
  // Vic can open the entry first, so the 404 after leaving is due to the lost membership.
  ASSERT_EQ(server.post("history_data", {{"id", vics}}, vic.token).status, 200);
  ASSERT_EQ(server.post("workspace_member_leave", {{"workspace_id", team}}, vic.token).status, 200);
  EXPECT_EQ(server.post("history_data", {{"id", vics}}, vic.token).status, 404);
}

TEST_F(HistoryTest, ClearingTakesOnlyTheCallersEntriesOfThatWorkspace) {
  sent(ada, team, "https://api.test/a", 1767225600);
  sent(vic, team, "https://api.test/v", 1767225600);
  auto personal = server.post("workspace_list", {}, ada.token).body["data"][0]["id"].get<std::int64_t>();
  sent(ada, personal, "https://api.test/p", 1767225600);

  EXPECT_EQ(server.post("history_clear", {{"workspace_id", team}}, xena.token).status, 404);
  // The refused call must leave all three rows in place. The count comes back from SQL as text,
  // hence the quotes.
  EXPECT_EQ(server.sql("SELECT count(*) FROM history"), "3");
  auto cleared = server.post("history_clear", {{"workspace_id", team}}, ada.token);
  ASSERT_EQ(cleared.status, 200) << cleared.raw;
  EXPECT_TRUE(list(ada).body["data"]["index"].empty());
  EXPECT_EQ(list(vic).body["data"]["total"], 1);
  // The team's list says nothing about Ada's personal workspace, so that row is counted directly
  // in the table.
  EXPECT_EQ(server.sql("SELECT count(*) FROM history WHERE workspace_id = " + std::to_string(personal)), "1");
}

TEST_F(HistoryTest, TheCounterIsTodaysSendsAndTheLimit) {
  auto usage = server.post("request_usage", {}, ada.token);
  ASSERT_EQ(usage.status, 200) << usage.raw;
  // No row exists for the user yet, and that must read as 0 sends.
  EXPECT_EQ(usage.body["data"], nlohmann::json({{"today", 0}, {"limit", 100}}));

  // The day is the number of whole days since the Unix epoch in UTC: 1767225600 / 86400 gives
  // 20454 for 2026-01-01.
  auto today = std::time(nullptr) / 86400;
  // Yesterday's 50 sends are there to be ignored: the answer has to be 7 and not 57, and Vic's own
  // counter stays at 0.
  server.sql("INSERT INTO send_counts (user_id, day, count) VALUES (" + std::to_string(ada.id) + ", " +
             std::to_string(today) + ", 7), (" + std::to_string(ada.id) + ", " + std::to_string(today - 1) + ", 50)");
  EXPECT_EQ(server.post("request_usage", {}, ada.token).body["data"]["today"], 7);
  EXPECT_EQ(server.post("request_usage", {}, vic.token).body["data"]["today"], 0);
  EXPECT_EQ(server.post("request_usage", {}).status, 401);
}

// Stands outside the fixture because it needs a backend started without --daily-send-limit. No
// limit is reported as null, so a client can tell it from a limit of 0.
TEST(HistoryUsageTest, NoLimitIsNull) {
  BackendProcess server;
  auto ada = server.make_user("Ada", "ada@example.com");
  EXPECT_EQ(server.post("request_usage", {}, ada.token).body["data"],
            nlohmann::json({{"today", 0}, {"limit", nullptr}}));
}

}  // namespace
}  // namespace velmora::backend::testing
