// Over-deep bodies against the real server: every action refuses a body nested past the
// cap with one 422 before anything is read or stored, brackets inside strings do not count,
// and the process goes on answering system_health afterwards.
#include <gtest/gtest.h>

#include <string>

#include "actions/catalogue.h"
#include "support/backend_process.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

constexpr const char* kTooDeep = "The request body is nested more than 128 levels deep; requests are limited to that.";

// `levels` arrays inside one another, innermost empty.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

json client_request(const std::string& url) {
  return {{"method", "GET"}, {"url", url}, {"headers", json::array()}, {"body", {{"mode", "none"}}}};
}

// A request_prepare body whose `request` carries `levels` more levels under "extra": the
// body is level 1, the request level 2.
std::string prepare_body(std::int64_t workspace, std::size_t levels) {
  std::string request = client_request("http://127.0.0.1:1/x").dump();
  request.pop_back();
  request += ",\"extra\":" + nested(levels) + "}";
  return "{\"workspace_id\":" + std::to_string(workspace) + ",\"request\":" + request + "}";
}

class ActionBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = server.make_user("Olga", "olga@example.com");
    auto list = server.post("workspace_list", {}, owner.token);
    ASSERT_EQ(list.status, 200) << list.raw;
    personal = list.body["data"][0]["id"];
  }

  Reply post_text(const std::string& action, const std::string& body) const {
    return server.post_raw("/api/" + action, body, "application/json", {{"Authorization", "Bearer " + owner.token}});
  }

  void expect_healthy() const {
    auto health = server.post("system_health");
    EXPECT_EQ(health.status, 200) << health.raw;
    EXPECT_EQ(health.body["data"]["database"], "ok");
  }

  BackendProcess server;
  TestUser owner;
  std::int64_t personal = 0;
};

TEST_F(ActionBodyTest, EveryActionRefusesAnOverDeepBodyOnceAndStoresNothing) {
  const std::string before = server.sql("SELECT count(*) FROM collections").value_or("?");
  // About 400 KB: 200,000 levels, well inside every action's body limit.
  const std::string hostile = "{\"workspace_id\":" + std::to_string(personal) + ",\"x\":" + nested(200'000) + "}";
  for (const ActionEntry& entry : all_actions()) {
    SCOPED_TRACE(std::string(entry.name));
    auto reply = post_text(std::string(entry.name), hostile);
    EXPECT_EQ(reply.status, 422) << reply.raw.substr(0, 300);
    EXPECT_EQ(reply.body["code"], "too_deep");
    EXPECT_EQ(reply.body["message"], kTooDeep);
  }
  expect_healthy();
  EXPECT_EQ(server.sql("SELECT count(*) FROM collections").value_or("?"), before);
  EXPECT_EQ(server.sql("SELECT count(*) FROM history").value_or("?"), "0");
}

TEST_F(ActionBodyTest, TheCapCountsLevelsOfTheBodyNotBracketsInItsTexts) {
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const std::string workspace = "{\"workspace_id\":" + std::to_string(personal);
  const std::string request = client_request("http://127.0.0.1:1/").dump();
  // A text full of brackets, with an escaped quote that must not end it early.
  const std::string bracket_text = std::string(5'000, '[') + "\\\"" + std::string(5'000, '{') + "\\\\";
  const Case cases[] = {
      {"128 levels", prepare_body(personal, 126), 200},
      {"129 levels", prepare_body(personal, 127), 422},
      {"brackets inside a text", workspace + ",\"note\":\"" + bracket_text + "\",\"request\":" + request + "}", 200},
      // The text ends at the quote after an escaped backslash; what follows counts.
      {"after an escaped backslash",
       workspace + ",\"note\":\"\\\\\",\"x\":" + nested(300) + ",\"request\":" + request + "}", 422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = post_text("request_prepare", c.body);
    EXPECT_EQ(reply.status, c.status) << reply.raw.substr(0, 300);
    if (c.status == 422) {
      EXPECT_EQ(reply.body["message"], kTooDeep);
    }
  }
  expect_healthy();
}

TEST_F(ActionBodyTest, TheCapHoldsForAMultipartPayloadAndForImportedTexts) {
  const std::string boundary = "b0undary";
  const std::string multipart = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n" +
                                prepare_body(personal, 150'000) + "\r\n--" + boundary + "--\r\n";
  auto send = server.post_raw("/api/request_send", multipart, "multipart/form-data; boundary=" + boundary,
                              {{"Authorization", "Bearer " + owner.token}});
  EXPECT_EQ(send.status, 422) << send.raw.substr(0, 300);
  EXPECT_EQ(send.body["message"], kTooDeep);

  // A file's text is a JSON string in the body: the import's own reader holds it to its cap.
  for (const std::string& text : {nested(150'000), "a:\n" + nested(150'000) + "\n"}) {
    auto imported = server.post("import_store", {{"workspace_id", personal}, {"text", text}}, owner.token);
    EXPECT_EQ(imported.status, 422) << imported.raw.substr(0, 300);
    EXPECT_EQ(imported.body["message"], "The file is nested more than 128 levels deep; an import is limited to that.");
  }
  expect_healthy();
  EXPECT_EQ(server.sql("SELECT count(*) FROM history").value_or("?"), "0");
}

}  // namespace
}  // namespace velmora::backend::testing
