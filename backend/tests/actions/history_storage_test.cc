// What history keeps of a send, against the real backend and a real loopback target: the
// body's copy is cut at 1 MiB and marked, on every route, however much a control-heavy body
// grows as JSON on its way in; past 500 entries of a user in a workspace the oldest go; and
// a failure reopens as {code, message}, rows stored as a bare sentence included.
#include <gtest/gtest.h>

#include <string>

#include "support/backend_process.h"
#include "support/client_request.h"
#include "support/loopback_servers.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;
using velmora::testing::RawServer;
using velmora::testing::WireRequest;

constexpr std::size_t kMiB = 1024 * 1024;

// Answers every request with 200 and a text body of the size its path names: /bytes/<n>.
RawServer::Handler sized_text() {
  return [](int fd, RawServer&) {
    WireRequest req;
    // The loop serves further requests on the same connection and ends when no more can be read.
    while (velmora::testing::read_request(fd, req)) {
      const auto at = req.head.find("/bytes/");
      // The prefix "/bytes/" is 7 characters long, and stoull stops at the first character that is
      // no digit, so "/bytes/5 HTTP/1.1" gives 5. A path without the prefix gets an empty body;
      // the prefix without a number would make stoull throw.
      const std::size_t size = at == std::string::npos ? 0 : std::stoull(req.head.substr(at + 7));
      velmora::testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                         std::to_string(size) + "\r\n\r\n" + std::string(size, 'y'));
    }
  };
}

class HistoryStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = server.make_user("Olga", "olga@example.com");
    viewer = server.make_user("Vic", "vic@example.com");
    team = make_team(server, owner, "Team");
    add_member(server, owner, team, viewer, "viewer");
  }

  // A workspace_id of 0 means the team. A default argument can't name a non-static member, so the
  // fallback is chosen in the body.
  json call(const std::string& url, std::int64_t workspace_id = 0) const {
    return {{"workspace_id", workspace_id ? workspace_id : team},
            {"item_id", nullptr},
            {"request", client_request(url, json::array(), {{"type", "none"}})},
            {"variables", json::object()},
            {"environment_id", nullptr}};
  }

  // A local route's report of a text response with this body, or of a failure.
  json report(const std::string& url, const std::string& via, std::optional<std::string> body,
              std::optional<std::string> error = std::nullopt, std::int64_t workspace_id = 0) const {
    json r = call(url, workspace_id);
    r["via"] = via;
    r["response"] = nullptr;
    // The error carries a message and no code, so the code seen on reopening has to come from the
    // backend.
    r["error"] = error ? json{{"message", *error}} : json();
    if (body) {
      // Without a body the response stays null, which is how a failed send is reported. The size
      // is that of the whole body, so it can be checked against a copy that was cut.
      r["response"] = {{"status", 200}, {"status_text", "OK"}, {"headers", json::array()},
                       {"body", *body}, {"is_text", true},     {"size", body->size()},
                       {"time_ms", 5},  {"final_url", url},    {"content_type", "text/plain"}};
    }
    return r;
  }

  // Returns 0 when the report is refused, after recording the failure. The raw reply is cut to 300
  // characters because these tests handle bodies of many megabytes, which would drown the log.
  std::int64_t stored(const json& report, const TestUser& user) const {
    auto reply = server.post("request_history_store", report, user.token);
    EXPECT_EQ(reply.status, 200) << reply.raw.substr(0, 300);
    return reply.status == 200 ? reply.body["data"]["history_id"].get<std::int64_t>() : 0;
  }

  json entry(std::int64_t id, const TestUser& user) const {
    auto reply = server.post("history_data", {{"id", id}}, user.token);
    EXPECT_EQ(reply.status, 200) << reply.raw.substr(0, 300);
    return reply.body["data"];
  }

  // Declared before the backend and therefore destroyed after it, so the target is there for as
  // long as the backend may call it.
  RawServer target{sized_text()};
  BackendProcess server{{"--allow-loopback-targets"}};
  TestUser owner, viewer;
  std::int64_t team = 0;
};

TEST_F(HistoryStorageTest, TheHistoryCopyOfABodyIsCutAtOneMebibyteAndMarked) {
  struct Case {
    const char* name;
    const char* via;
    std::size_t size;
    char fill;
    std::size_t kept;
    bool truncated;
  };
  const Case cases[] = {
      {"a cloud send of 3 MiB", "cloud", 3 * kMiB, 'y', kMiB, true},
      {"a cloud send of exactly the cut", "cloud", kMiB, 'y', kMiB, false},
      // About 30 MB as JSON: six bytes for each control character.
      {"5 MB of control characters from the agent", "agent", 5'000'000, '\x01', kMiB, true},
      {"10 MiB of control characters from the desktop", "desktop", 10 * kMiB, '\x1f', kMiB, true},
      {"a small answer", "desktop", 5, 'y', 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = target.url("/bytes/" + std::to_string(c.size));
    std::int64_t id = 0;
    if (std::string(c.via) == "cloud") {
      auto sent = server.post("request_send", call(url), owner.token);
      ASSERT_EQ(sent.status, 200) << sent.raw.substr(0, 300);
      // The response the user asked for comes back whole.
      EXPECT_EQ(sent.body["data"]["response"]["body"].get<std::string>().size(), c.size);
      id = sent.body["data"]["history_id"].get<std::int64_t>();
    } else {
      // The url only labels this entry. The fill character is the reason for a report here, as the
      // target can answer with nothing but 'y'.
      id = stored(report(url, c.via, std::string(c.size, c.fill)), owner);
    }
    const json kept = entry(id, owner);
    ASSERT_TRUE(kept["response_body"].is_string());
    EXPECT_EQ(kept["response_body"].get<std::string>(), std::string(c.kept, c.fill));
    EXPECT_EQ(kept["response_meta"]["truncated"], c.truncated);
    // The size stays that of the full response, 3,145,728 for the first case, so a reader can tell
    // how much the cut left out.
    EXPECT_EQ(kept["response_meta"]["size"], c.size);
  }
}

TEST_F(HistoryStorageTest, PastFiveHundredEntriesTheOldestGo) {
  std::int64_t personal = 0;
  const Reply workspaces = server.post("workspace_list", json::object(), owner.token);
  for (const json& workspace : workspaces.body["data"]) {
    if (workspace["type"] == "personal") personal = workspace["id"].get<std::int64_t>();
  }
  // Must stop here: report() takes 0 for the team, so the entry meant for the personal workspace
  // would land among the ones being counted.
  ASSERT_NE(personal, 0);
  // These two are stored before all others. If the limit were counted per user across workspaces,
  // or per workspace across users, they would be the first to go.
  stored(report(target.url("/personal"), "agent", "p", std::nullopt, personal), owner);
  stored(report(target.url("/viewers"), "agent", "v"), viewer);
  // Counts from 0 to 500 inclusive, which makes 501 sends, one more than is kept.
  for (int i = 0; i <= 500; ++i) stored(report(target.url("/n/" + std::to_string(i)), "desktop", "b"), owner);

  auto page = [&](const TestUser& user, std::int64_t workspace_id, int number) {
    return server
        .post("history_list", {{"workspace_id", workspace_id}, {"page", number}, {"per_page", 100}}, user.token)
        .body["data"];
  };
  // At 100 per page the 500 entries fill exactly five pages, newest first, so the last row of page
  // 5 is the oldest one left.
  const json last = page(owner, team, 5);
  EXPECT_EQ(last["total"], 500);
  EXPECT_EQ(page(owner, team, 1)["index"][0]["url"], target.url("/n/500"));
  // The first send is the one that went; the second is now the oldest.
  EXPECT_EQ(last["index"].back()["url"], target.url("/n/1"));
  EXPECT_EQ(page(viewer, team, 1)["total"], 1);
  EXPECT_EQ(page(owner, personal, 1)["total"], 1);
}

TEST_F(HistoryStorageTest, AFailureReopensWithItsCodeAndMessage) {
  // A blocked send still answers 200: the failure is part of the result, and it gets a history
  // entry like any other send.
  auto blocked = server.post("request_send", call("http://10.1.2.3/"), owner.token);
  ASSERT_EQ(blocked.status, 200) << blocked.raw;
  // Taken from the reply itself, so the reopened entry has to match what the user was shown at the
  // time.
  const json cloud_error = blocked.body["data"]["error"];
  ASSERT_EQ(cloud_error["code"], "blocked_network");
  const std::int64_t local =
      stored(report(target.url("/down"), "agent", std::nullopt, std::string("Connection refused.")), owner);
  // Writes a row whose error is a plain sentence, both in response_meta and in its own column. The
  // route is then the only thing left from which a code can be chosen.
  auto old_row = [&](const std::string& via) {
    return std::stoll(*server.sql(
        "INSERT INTO history (workspace_id, user_id, via, method, url, request, response_meta, error, created_at)"
        " VALUES (" +
        std::to_string(team) + ", " + std::to_string(owner.id) + ", '" + via +
        "', 'GET', 'https://api.test/', '{}', '{\"error\":\"Timed out.\"}', 'Timed out.', 1) RETURNING id"));
  };

  struct Case {
    const char* name;
    std::int64_t id;
    json error;
  };
  // For the plain sentences the route decides: "cloud" becomes send_failed and "desktop" becomes
  // local_send_failed. The sentence itself is kept as the message.
  const Case cases[] = {
      {"a cloud send to a private address", blocked.body["data"]["history_id"].get<std::int64_t>(), cloud_error},
      {"a local send that failed", local, {{"code", "local_send_failed"}, {"message", "Connection refused."}}},
      {"a cloud failure stored as its sentence",
       old_row("cloud"),
       {{"code", "send_failed"}, {"message", "Timed out."}}},
      {"a local failure stored as its sentence",
       old_row("desktop"),
       {{"code", "local_send_failed"}, {"message", "Timed out."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json kept = entry(c.id, owner);
    // Compares the whole object, so a failed entry may carry no status, headers or size beside its
    // error. The separate error field stays the bare sentence.
    EXPECT_EQ(kept["response_meta"], (json{{"error", c.error}}));
    EXPECT_EQ(kept["error"], c.error["message"]);
  }
}

}  // namespace
}  // namespace velmora::backend::testing
