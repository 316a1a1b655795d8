// Secret values against the real server and real loopback targets: whatever way a send
// fails (a URL that does not parse, a name that does not resolve, a TLS handshake, a
// refused redirect) or whatever its target echoes, no text a viewer receives or history
// keeps holds a withheld value, in any letter case; the history of every caller, the owner
// included, and the database file hold secret values only sealed, while the stored
// request keeps its references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/backend_process.h"
#include "support/client_request.h"
#include "support/loopback_servers.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;
using velmora::testing::RawServer;
using velmora::testing::WireRequest;

// 70 characters in mixed case: as a host name its first label is too long for any lookup,
// so the resolver fails here without asking anyone.
const std::string kSecret = "SEKRET-" + std::string("QwErTyUiOp") + "QwErTyUiOp" + "QwErTyUiOp" + "QwErTyUiOp" +
                            "QwErTyUiOp" + "QwErTyUiOp" + "AbC";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool holds_secret(const std::string& text) { return lower(text).find(lower(kSecret)) != std::string::npos; }

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string path_of(const WireRequest& req) {
  const std::string line = req.request_line();
  const auto from = line.find(' ') + 1;
  return line.substr(from, line.find(' ', from) - from);
}

// /to-ftp/... and /to-private/... redirect to where the cloud never follows, /upper/...
// echoes the request in capitals, anything else echoes it as it came.
RawServer::Handler target_handler() {
  return [](int fd, RawServer& server) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      const std::string path = path_of(req);
      if (path.starts_with("/to-ftp/") || path.starts_with("/to-private/")) {
        const std::string to = path.starts_with("/to-ftp/") ? "ftp://files.example" : "http://10.1.2.3";
        velmora::testing::send_all(fd,
                                   "HTTP/1.1 302 Found\r\nLocation: " + to + path + "\r\nContent-Length: 0\r\n\r\n");
        continue;
      }
      std::string body = req.head + req.body;
      if (path.starts_with("/upper/")) {
        std::transform(body.begin(), body.end(), body.begin(), [](unsigned char c) { return std::toupper(c); });
      }
      velmora::testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  };
}

class SendSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = server.make_user("Olga", "olga@example.com");
    viewer = server.make_user("Vic", "vic@example.com");
    team = make_team(server, owner, "Team");
    add_member(server, owner, team, viewer, "viewer");
    auto env = server.post("environment_store",
                           {{"workspace_id", team},
                            {"name", "Keys"},
                            {"variables", json::array({variable("base", target.url("")), variable("tls", tls_port()),
                                                       variable("apiKey", kSecret, "secret")})}},
                           owner.token);
    ASSERT_EQ(env.status, 200) << env.raw;
    environment = env.body["data"]["id"];
  }

  static json variable(const std::string& key, const std::string& value, const std::string& type = "default") {
    return {{"key", key}, {"value", value}, {"type", type}, {"enabled", true}, {"description", ""}};
  }

  std::string tls_port() const { return std::to_string(closing.port()); }

  Reply send(const TestUser& who, const std::string& url) const {
    return server.post("request_send",
                       {{"workspace_id", team},
                        {"item_id", nullptr},
                        {"request", client_request(url, json::array(), {{"type", "none"}})},
                        {"variables", json::object()},
                        {"environment_id", environment}},
                       who.token);
  }

  RawServer target{target_handler()};
  // Takes the connection and closes it at once: a TLS handshake fails.
  RawServer closing{[](int, RawServer&) {}};
  BackendProcess server{{"--allow-loopback-targets"}};
  TestUser owner, viewer;
  std::int64_t team = 0;
  std::int64_t environment = 0;
};

struct Case {
  const char* name;
  const char* url;
  const char* code;  // the error's code; null for a response
};

const Case kFailures[] = {
    {"a URL that is only the secret", "{{apiKey}}", "invalid_url"},
    {"a host that does not resolve", "http://{{apiKey}}.example/", "send_failed"},
    {"a TLS handshake that fails", "https://{{apiKey}}.localhost:{{tls}}/", "send_failed"},
    {"a redirect to another scheme", "{{base}}/to-ftp/{{apiKey}}", "blocked_network"},
    {"a redirect to a private address", "{{base}}/to-private/{{apiKey}}", "blocked_network"},
};

const Case kEchoes[] = {
    {"an echo", "{{base}}/echo?k={{apiKey}}", nullptr},
    {"an echo in capitals", "{{base}}/upper/?k={{apiKey}}", nullptr},
};

TEST_F(SendSecretsTest, AViewerMeetsNoWithheldValueInAnyText) {
  std::vector<Case> cases(std::begin(kFailures), std::end(kFailures));
  cases.insert(cases.end(), std::begin(kEchoes), std::end(kEchoes));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = send(viewer, c.url);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const json& outcome = reply.body["data"];
    if (c.code) {
      EXPECT_EQ(outcome["error"]["code"], c.code) << outcome["error"];
      EXPECT_NE(outcome["error"]["message"].get<std::string>().find("••••••"), std::string::npos)
          << outcome["error"]["message"];
    } else {
      EXPECT_EQ(outcome["response"]["status"], 200) << outcome["error"];
    }
    EXPECT_FALSE(holds_secret(reply.raw)) << reply.raw;

    auto history = server.post("history_data", {{"id", outcome["history_id"]}}, viewer.token);
    ASSERT_EQ(history.status, 200) << history.raw;
    EXPECT_FALSE(holds_secret(history.raw)) << history.raw;
    // The request is kept as written, so a later send fills the value in again.
    EXPECT_EQ(history.body["data"]["request"]["url"], c.url);
  }
}

TEST_F(SendSecretsTest, HistoryAndTheDatabaseHoldNoSecretInClearForAnyCaller) {
  for (const TestUser* who : {&owner, &viewer}) {
    for (const Case& c : kFailures) {
      SCOPED_TRACE(who->name + ": " + c.name);
      auto reply = send(*who, c.url);
      ASSERT_EQ(reply.status, 200) << reply.raw;
      EXPECT_EQ(reply.body["data"]["error"]["code"], c.code);
      auto history = server.post("history_data", {{"id", reply.body["data"]["history_id"]}}, who->token);
      ASSERT_EQ(history.status, 200) << history.raw;
      EXPECT_FALSE(holds_secret(history.raw)) << history.raw;
      EXPECT_EQ(history.body["data"]["request"]["url"], c.url);
    }
  }
  const std::string database = server.database_path();
  for (const std::string& file : {database, database + "-wal"}) {
    SCOPED_TRACE(file);
    if (!std::filesystem::exists(file)) continue;
    EXPECT_FALSE(holds_secret(file_bytes(file)));
  }

  // The owner's own reply still shows what was sent, as the owner may read the value; the
  // entry lists the address with the mask.
  EXPECT_TRUE(holds_secret(send(owner, "{{base}}/echo?k={{apiKey}}").body["data"]["sent"].dump()));
  auto listed = server.post("history_list", {{"workspace_id", team}}, owner.token);
  ASSERT_EQ(listed.status, 200) << listed.raw;
  EXPECT_EQ(listed.body["data"]["index"][0]["url"], target.url("/echo?k=••••••"));
}

}  // namespace
}  // namespace velmora::backend::testing
