// The send actions end to end: the real backend (with the tests' loopback setting) and a
// real loopback target that echoes what it received. The prepare takes bodies and files as
// the cloud send does, and what the native sender sends from it is what was signed. Prepare
// and send resolve the caller's values and the collection's auth, a viewer never receives a
// secret in clear (prepare, sent, the echoed response, history), every id is checked
// against the workspace, private addresses are refused before any connection, only sends
// that went out are counted, a local send's history holds the values that really went
// out, script writes reach only the caller's current values, and the token fetch calls its
// endpoint.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/base64.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "sender/sender.h"
#include "support/backend_process.h"
#include "support/client_request.h"
#include "support/loopback_servers.h"
#include "support/test_server.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;
using velmora::testing::RawServer;
using velmora::testing::WireRequest;

// What a reply shows where a secret stood. It is a fixed six characters, while the fixture's
// secret has eighteen, so a mask does not give away a secret's length. The tests compare it byte
// for byte.
constexpr const char* kMask = "••••••";

// Answers every request with 200 and the request's own head and body as text.
RawServer::Handler echo() {
  // The loop lets one connection carry several requests and ends when no further request can be
  // read. A request is recorded before its answer goes out, so a test that holds the reply already
  // finds the request in the target's list. The authorization header comes back twice, as a
  // response header and inside the body, which gives the masking tests two places where a secret
  // could leak.
  return [](int fd, RawServer& server) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      const std::string body = req.head + req.body;
      velmora::testing::send_all(
          fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Echo-Auth: " + req.header("authorization") +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  };
}

// An enabled row in the shape a request's headers take. Unlike the fixture's variable() it has no
// type, so it cannot mark its value as a secret.
json row(const std::string& key, const std::string& value) {
  return {{"key", key}, {"value", value}, {"description", ""}, {"enabled", true}};
}

// Gives each test its own backend process, loopback target, team, environment, collection and
// saved item. GoogleTest builds a fresh fixture per test, so request counts and the day's usage
// start from zero and tests may compare them with exact numbers.
class SendActionsTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the team needs its owner, membership needs the team, and the
  // environment, collection and item need the ids made before them. A failed ASSERT here leaves
  // SetUp, and GoogleTest then skips the test body, so no test runs with ids that are still 0.
  void SetUp() override {
    owner = server.make_user("Olga", "olga@example.com");
    viewer = server.make_user("Vic", "vic@example.com");
    outsider = server.make_user("Xena", "xena@example.com");
    team = make_team(server, owner, "Team");
    add_member(server, owner, team, viewer, "viewer");

    // The three variables play different parts: base leads to the running target, token has the
    // secret type and must be masked for viewers, and plain is an ordinary value that a viewer may
    // see.
    auto env = server.post(
        "environment_store",
        {{"workspace_id", team},
         {"name", "Dev"},
         {"variables", json::array({variable("base", target.url("")), variable("token", "s3cr3t-token-value", "secret"),
                                    variable("plain", "visible")})}},
        owner.token);
    ASSERT_EQ(env.status, 200) << env.raw;
    environment = env.body["data"]["id"];

    auto collection = server.post("collection_store", {{"workspace_id", team}, {"name", "API"}}, owner.token);
    ASSERT_EQ(collection.status, 200) << collection.raw;
    const std::int64_t collection_id = collection.body["data"]["id"];
    // Naming the id makes this a change to the collection just created. Its bearer token is
    // written as {{token}}, so a request that inherits this auth needs the secret variable
    // resolved, and the tests can follow that secret through the headers.
    auto saved = server.post("collection_store",
                             {{"id", collection_id},
                              {"name", "API"},
                              {"auth", {{"type", "bearer"}, {"bearer", {{"token", "{{token}}"}}}}},
                              {"force", true}},
                             owner.token);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    // Passing this item's id along with a request is what lets the request inherit the
    // collection's bearer auth. The name is read back later from a history entry.
    auto item = server.post("collection_item_store",
                            {{"collection_id", collection_id},
                             {"parent_id", nullptr},
                             {"type", "request"},
                             {"name", "Items"},
                             {"request", client_request("{{base}}/items")}},
                            owner.token);
    ASSERT_EQ(item.status, 200) << item.raw;
    item_id = item.body["data"]["id"];
  }

  // The type decides how a viewer gets the value: "secret" is masked, the default one is shown in
  // clear.
  static json variable(const std::string& key, const std::string& value, const std::string& type = "default") {
    return {{"key", key}, {"value", value}, {"type", type}, {"enabled", true}, {"description", ""}};
  }

  // The body shared by prepare, send and, with a few more fields, the history report. Without an
  // item, item_id is sent as null and not left out, which makes the request a scratch request.
  // Tests that need a wrong id overwrite the field in the returned copy.
  json call(const json& request, std::optional<std::int64_t> item = std::nullopt) const {
    return {{"workspace_id", team},
            {"item_id", item ? json(*item) : json()},
            {"request", request},
            {"variables", json::object()},
            {"environment_id", environment}};
  }

  // The target is declared before the backend and so is destroyed after it: the process that
  // connects to it is gone before it closes.
  RawServer target{echo()};
  // The flag opens loopback addresses alone. Other private ranges stay refused, which the private
  // address test relies on while running with this same setting.
  BackendProcess server{{"--allow-loopback-targets"}};
  // The owner made the team, the viewer was added to it with the viewer role, and the outsider has
  // no membership in it.
  TestUser owner, viewer, outsider;
  std::int64_t team = 0;
  std::int64_t environment = 0;
  std::int64_t item_id = 0;
};

TEST_F(SendActionsTest, PrepareResolvesTheCallersValuesAndTheCollectionsAuthAndMasksForViewers) {
  // The unknown {{nope}} is there on purpose: a prepare still answers, leaves the text as written
  // and lists the name under unresolved. The same gap stops a real send.
  const json request = client_request("{{base}}/items?p={{plain}}", json::array({row("X-Missing", "{{nope}}")}));
  auto mine = server.post("request_prepare", call(request, item_id), owner.token);
  ASSERT_EQ(mine.status, 200) << mine.raw;
  const json& p = mine.body["data"];
  EXPECT_EQ(p["method"], "GET");
  EXPECT_EQ(p["url"], target.url("/items?p=visible"));
  // The request's own rows come first and the auth header follows them, so Authorization has index
  // 1 here. The viewer's check below reads that index.
  EXPECT_EQ(p["headers"], json::array({{{"key", "X-Missing"}, {"value", "{{nope}}"}},
                                       {{"key", "Authorization"}, {"value", "Bearer s3cr3t-token-value"}}}));
  EXPECT_EQ(p["masked"], false);
  EXPECT_EQ(p["unresolved"], json::array({"nope"}));
  EXPECT_EQ(p["auth_error"], nullptr);
  EXPECT_EQ(p["curl_auth"], nullptr);
  EXPECT_TRUE(p["send_values"].is_object());

  // The same call by a viewer. The word Bearer stays readable and the mask replaces just the
  // secret part of the value.
  auto theirs = server.post("request_prepare", call(request, item_id), viewer.token);
  ASSERT_EQ(theirs.status, 200) << theirs.raw;
  EXPECT_EQ(theirs.body["data"]["masked"], true);
  EXPECT_EQ(theirs.body["data"]["headers"][1]["value"], std::string("Bearer ") + kMask);
  // Searching the raw reply, not single fields, makes the test fail if the secret turns up
  // anywhere, for example in send_values.
  EXPECT_EQ(theirs.raw.find("s3cr3t-token-value"), std::string::npos);

  // A scratch request that inherits sends no auth.
  auto scratch = server.post("request_prepare", call(client_request("{{base}}/x")), owner.token);
  EXPECT_EQ(scratch.body["data"]["headers"], json::array());
}

TEST_F(SendActionsTest, EveryIdIsCheckedAgainstTheWorkspace) {
  // The outsider owns this second workspace, so its ids are real and usable by the outsider but
  // foreign to the team.
  const std::int64_t elsewhere = make_team(server, outsider, "Elsewhere");
  auto foreign_env =
      server.post("environment_store", {{"workspace_id", elsewhere}, {"name", "Theirs"}, {"variables", json::array()}},
                  outsider.token);
  ASSERT_EQ(foreign_env.status, 200) << foreign_env.raw;
  struct Case {
    const char* name;
    json body;
    // A pointer, so that null can stand for a call without a session; the loop then posts an empty
    // token.
    const std::string* token;
    int status;
  };
  // The outsider may use Elsewhere, so the refusal cannot come from the workspace check. It has to
  // come from the ids below it, which belong to the team.
  json foreign_item = call(client_request("{{base}}/x"), item_id);
  foreign_item["workspace_id"] = elsewhere;
  // Here the owner works in the right workspace without an item, so the environment id is the one
  // thing that is wrong.
  json other_env = call(client_request("{{base}}/x"));
  other_env["environment_id"] = foreign_env.body["data"]["id"];
  json missing_request = call(client_request("x"));
  // Removing the key gives a malformed call by a permitted user. It is answered with 422, apart
  // from the 404 used for ids the caller cannot reach.
  missing_request.erase("request");
  const Case cases[] = {
      {"an outsider", call(client_request("{{base}}/x")), &outsider.token, 404},
      {"an item of another workspace", foreign_item, &outsider.token, 404},
      {"an environment of another workspace", other_env, &owner.token, 404},
      {"no request", missing_request, &owner.token, 422},
      {"no session", call(client_request("x")), nullptr, 401},
  };
  // Prepare and send run through the same table, so a check present in one action but missing from
  // the other shows up under its own trace name.
  for (const char* action : {"request_prepare", "request_send"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(action) + ": " + c.name);
      auto reply = server.post(action, c.body, c.token ? *c.token : "");
      EXPECT_EQ(reply.status, c.status) << reply.raw;
    }
  }
  // None of the ten calls above may have reached the target, including those made with a valid
  // session.
  EXPECT_TRUE(target.requests().empty());
}

TEST_F(SendActionsTest, ACloudSendGoesOutInClearButAViewerGetsMasksEverywhere) {
  // The item id brings in the collection's auth. The echo puts the received head in its body, so
  // the owner's response holds the bearer token in clear and proves that the real value went out.
  auto sent = server.post("request_send", call(client_request("{{base}}/items"), item_id), owner.token);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  const json& outcome = sent.body["data"];
  EXPECT_EQ(outcome["error"], nullptr);
  EXPECT_EQ(outcome["response"]["status"], 200);
  EXPECT_NE(outcome["response"]["body"].get<std::string>().find("Bearer s3cr3t-token-value"), std::string::npos);
  EXPECT_GT(outcome["history_id"].get<std::int64_t>(), 0);
  // The limit is null because this backend was started without a daily limit.
  EXPECT_EQ(outcome["usage"], (json{{"today", 1}, {"limit", nullptr}}));

  auto theirs = server.post("request_send", call(client_request("{{base}}/items"), item_id), viewer.token);
  ASSERT_EQ(theirs.status, 200) << theirs.raw;
  // Index 0 is the owner's send and index 1 the viewer's. The target must get the real token from
  // the viewer's send too: masking applies to what the viewer reads, not to what is sent.
  ASSERT_EQ(target.requests().size(), 2u);
  EXPECT_EQ(target.requests()[1].header("authorization"), "Bearer s3cr3t-token-value");
  const json& masked = theirs.body["data"];
  // This request has no rows of its own, so Authorization is the first sent header. In the
  // response, the echo writes Content-Type first and its copy of the authorization second, hence
  // index 1 there, and that value is replaced as a whole, without a readable Bearer.
  EXPECT_EQ(masked["sent"]["headers"][0]["value"], std::string("Bearer ") + kMask);
  // Response header names arrive in lower case, as the native sender gives them.
  EXPECT_EQ(masked["response"]["headers"][1], (json{{"key", "x-echo-auth"}, {"value", kMask}}));
  EXPECT_EQ(theirs.raw.find("s3cr3t-token-value"), std::string::npos);

  // Reads the stored entry back, since a reply could be masked while the history still gave the
  // secret away.
  auto history = server.post("history_data", {{"id", masked["history_id"]}}, viewer.token);
  ASSERT_EQ(history.status, 200) << history.raw;
  EXPECT_EQ(history.raw.find("s3cr3t-token-value"), std::string::npos);
  EXPECT_EQ(history.body["data"]["item_name"], "Items");
  // History is the sender's own.
  EXPECT_EQ(server.post("history_data", {{"id", masked["history_id"]}}, owner.token).status, 404);
}

TEST_F(SendActionsTest, PrivateAddressesAreRefusedBeforeAnyConnection) {
  // The list mixes private, link-local, unique local and unspecified addresses, in IPv4 and IPv6,
  // with a scheme that is not sent. That is why the loop accepts either of two codes.
  for (const char* url : {"http://10.1.2.3/", "http://169.254.169.254/latest", "http://[fd00::1]/", "http://0.0.0.0:1/",
                          "http://192.168.0.1/", "ftp://example.com/"}) {
    SCOPED_TRACE(url);
    // Auth is none, so no auth error can stand in for the refusal. The refusal is an outcome
    // inside a 200 reply, with a null response and an error code, not an HTTP error.
    auto reply = server.post("request_send", call(client_request(url, json::array(), {{"type", "none"}})), owner.token);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["data"]["response"], nullptr);
    const std::string code = reply.body["data"]["error"]["code"];
    EXPECT_TRUE(code == "blocked_network" || code == "invalid_url") << code;
  }
  // Pins the exact code for a plain private address, which the loop above leaves open between two
  // values.
  auto blocked = server.post("request_send",
                             call(client_request("http://10.1.2.3/", json::array(), {{"type", "none"}})), owner.token);
  EXPECT_EQ(blocked.body["data"]["error"]["code"], "blocked_network");
  // A send refused for its address still gets a history entry, unlike a send stopped for
  // unresolved variables, whose history_id is 0.
  EXPECT_GT(blocked.body["data"]["history_id"].get<std::int64_t>(), 0);
}

// The day's counter holds the sends that went out: an answer came, or a connection to the
// target was opened before the send failed. A URL that cannot be sent, an address refused
// before connecting and a stop before sending leave it as it was; so does a local send
// whose report brings no response, since nothing says that anything went out.
TEST_F(SendActionsTest, OnlySendsThatWentOutAreCounted) {
  // Uses a port that was just reported free, so the connection attempt is expected to be refused.
  // The case checks that such an attempt counts although no response came.
  const std::string refused = "http://127.0.0.1:" + std::to_string(velmora::testing::free_port()) + "/";
  struct Case {
    std::string_view name;
    std::string url;
    // How much the day's counter must grow by this one send, 0 or 1.
    std::int64_t counted;
  };
  const Case cases[] = {
      {"the target answers", target.url("/x"), 1},
      {"the target refuses the connection", refused, 1},
      {"an empty URL", "", 0},
      {"no scheme", "example.com/x", 0},
      {"a scheme that is not sent", "ftp://example.com/", 0},
      {"a private address, refused before connecting", "http://10.1.2.3/", 0},
      {"a variable without a value", "{{base}}/{{missing}}", 0},
  };
  // Reads the counter through its own action, so the number in a send's reply is checked against a
  // separate read.
  auto today = [&] {
    return server.post("request_usage", json::object(), owner.token).body["data"]["today"].get<int>();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read afresh for each case, so the cases do not depend on their order. As listed, the counter
    // goes to 1 and then 2 with the first two cases and stays at 2 for the other five.
    const int before = today();
    auto reply =
        server.post("request_send", call(client_request(c.url, json::array(), {{"type", "none"}})), owner.token);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["data"]["usage"]["today"], before + c.counted) << reply.raw;
    EXPECT_EQ(today(), before + c.counted);
  }

  // A local send reports with the same body as a call, plus where it was sent from, the response
  // and the error. With a null response it is stored in history, but the counter stays at 2.
  json report = call(client_request(target.url("/x"), json::array(), {{"type", "none"}}));
  report["via"] = "desktop";
  report["response"] = nullptr;
  report["error"] = {{"message", "Unknown HTTP method."}};
  const int before = today();
  auto failed = server.post("request_history_store", report, owner.token);
  ASSERT_EQ(failed.status, 200) << failed.raw;
  EXPECT_GT(failed.body["data"]["history_id"].get<std::int64_t>(), 0);
  EXPECT_EQ(failed.body["data"]["usage"]["today"], before);
  // The same report, now with an answer. Even a 204 with an empty body shows that the send went
  // out, so the counter rises from 2 to 3.
  report["response"] = {{"status", 204},
                        {"status_text", "No Content"},
                        {"headers", json::array()},
                        {"body", ""},
                        {"is_text", true},
                        {"size", 0},
                        {"time_ms", 3},
                        {"final_url", target.url("/x")},
                        {"content_type", nullptr}};
  // An answered send carries no error, so the one from the failed report is cleared before the
  // report is used again.
  report["error"] = nullptr;
  auto answered = server.post("request_history_store", report, owner.token);
  ASSERT_EQ(answered.status, 200) << answered.raw;
  EXPECT_EQ(answered.body["data"]["usage"]["today"], before + 1);
}

TEST_F(SendActionsTest, StoppedSendsNameTheirReasonAndStoreNothing) {
  // The message names a and b, in the order of the URL, but not base, which the environment
  // provides.
  auto unresolved = server.post("request_send", call(client_request("{{base}}/{{a}}/{{b}}")), owner.token);
  ASSERT_EQ(unresolved.status, 200) << unresolved.raw;
  EXPECT_EQ(unresolved.body["data"]["error"],
            (json{{"code", "unresolved_variables"},
                  {"message",
                   "These variables have no value yet: {{a}}, {{b}}. Add them to an environment and select it."}}));
  // A history_id of 0 means that no entry was stored. The reply still has a sent part, with an
  // empty header list.
  EXPECT_EQ(unresolved.body["data"]["history_id"], 0);
  EXPECT_EQ(unresolved.body["data"]["sent"]["headers"], json::array());

  // The payload is not valid JSON, so the token cannot be built, and the send stops with
  // auth_error instead of going out without auth.
  const json jwt = {{"type", "jwt"}, {"jwt", {{"payload", "{not json"}, {"secret", "k"}}}};
  auto auth_error = server.post("request_send", call(client_request("{{base}}/x", json::array(), jwt)), owner.token);
  EXPECT_EQ(auth_error.body["data"]["error"]["code"], "auth_error");
  // Covers both stops above: neither request reached the target.
  EXPECT_TRUE(target.requests().empty());
}

TEST_F(SendActionsTest, AMultipartSendCarriesItsFiles) {
  // The upload row holds no content of its own. Its bytes travel in the separate form part named
  // file_1, while the note row is text with a variable to resolve.
  json body = {{"mode", "form-data"},
               {"formData", json::array({{{"key", "note"}, {"value", "{{plain}}"}, {"type", "text"}, {"enabled", true}},
                                         {{"key", "upload"}, {"value", ""}, {"type", "file"}, {"enabled", true}}})}};
  json request = client_request("{{base}}/upload", json::array(), {{"type", "none"}}, body);
  request["method"] = "POST";
  const std::string boundary = "testboundary42";
  // Written by hand as it goes over the wire: the call's JSON in the payload part, then the file
  // part with its name and type, then the boundary with two more dashes to close the form. The
  // line breaks must be CRLF, and the boundary must match the one in the content type.
  const std::string multipart = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n" +
                                call(request).dump() + "\r\n--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"file_1\"; filename=\"a.txt\"\r\n"
                                "Content-Type: text/plain\r\n\r\nfile bytes here\r\n--" +
                                boundary + "--\r\n";
  auto reply = server.post_raw("/api/request_send", multipart, "multipart/form-data; boundary=" + boundary,
                               {{"Authorization", "Bearer " + owner.token}});
  ASSERT_EQ(reply.status, 200) << reply.raw;
  ASSERT_EQ(target.requests().size(), 1u);
  const WireRequest& got = target.requests()[0];
  // Finding "visible" shows that {{plain}} was resolved inside the form; the other two checks show
  // that the file's name and bytes reached the target.
  EXPECT_NE(got.body.find("visible"), std::string::npos);
  EXPECT_NE(got.body.find("filename=\"a.txt\""), std::string::npos);
  EXPECT_NE(got.body.find("file bytes here"), std::string::npos);

  // The same bytes sent to an action that takes no form must give a plain 400, not be read as
  // broken JSON.
  auto not_here = server.post_raw("/api/request_history_store", multipart, "multipart/form-data; boundary=" + boundary,
                                  {{"Authorization", "Bearer " + owner.token}});
  EXPECT_EQ(not_here.status, 400) << not_here.raw;
  EXPECT_EQ(not_here.body["message"], "This action takes a JSON body, not a multipart form.");
}

// The routes that send from this computer prepare what the cloud sends: bodies up to the
// same limit (the cloud send's own), beyond it the same refusal; and their history entry
// takes a request at that limit too.
TEST_F(SendActionsTest, ThePrepareTakesBodiesAsLargeAsACloudSend) {
  constexpr std::size_t kMiB = 1024 * 1024;
  json request = client_request("{{base}}/big", json::array(), {{"type", "none"}},
                                {{"mode", "raw"}, {"raw", ""}, {"language", "text"}});
  request["method"] = "POST";
  // Measured with an empty raw text and after the method is set, so it is the size of everything
  // around the text. Each x adds one byte, as JSON does not escape it, so a text of total - frame
  // bytes gives a body of exactly total bytes.
  const std::size_t frame = call(request).dump().size();
  // Just over 1 MiB, a size well inside the limit, the limit of 30 MiB itself and one byte more.
  // Testing both sides of the limit catches a comparison that is off by one.
  for (std::size_t total : {kMiB + 1, 10 * kMiB, 30 * kMiB, 30 * kMiB + 1}) {
    SCOPED_TRACE(total);
    request["body"]["raw"] = std::string(total - frame, 'x');
    const std::string body = call(request).dump();
    ASSERT_EQ(body.size(), total);
    auto reply =
        server.post_raw("/api/request_prepare", body, "application/json", {{"Authorization", "Bearer " + owner.token}});
    if (total > 30 * kMiB) {
      EXPECT_EQ(reply.status, 413);
      EXPECT_EQ(reply.body["message"], "The request body is too large.");
      continue;
    }
    // The failure text is cut to 300 characters because the reply can hold up to 30 MiB.
    ASSERT_EQ(reply.status, 200) << reply.raw.substr(0, 300);
    // The text must come back at its full length, so a body that was accepted but shortened fails
    // here.
    EXPECT_EQ(reply.body["data"]["body"]["content"].get<std::string>().size(), total - frame);
    if (total != 30 * kMiB) continue;
    // The call alone is already 30 MiB, and the report adds the response and other fields to it.
    // The history action therefore has to accept somewhat more than the prepare does, or a request
    // at the limit could be sent but not recorded.
    json report = call(request);
    report["via"] = "desktop";
    report["response"] = {{"status", 200},
                          {"status_text", "OK"},
                          {"headers", json::array()},
                          {"body", "ok"},
                          {"is_text", true},
                          {"size", 2},
                          {"time_ms", 5},
                          {"final_url", target.url("/big")},
                          {"content_type", "text/plain"}};
    report["error"] = nullptr;
    auto stored = server.post_raw("/api/request_history_store", report.dump(), "application/json",
                                  {{"Authorization", "Bearer " + owner.token}});
    EXPECT_EQ(stored.status, 200) << stored.raw.substr(0, 300);
  }
}

// A multipart form: the payload part, then each file as (part name, file name, type, bytes).
struct FilePart {
  // The cases fill these by position, so the order of the fields matters: all four are strings and
  // a swap would still compile.
  std::string name, file_name, type, bytes;
};

// Returns the form's body and the content type to post it with. They belong together, since both
// contain the boundary. File bytes are appended as a std::string, so zero bytes in them survive.
// With no files, the result is a form with the payload part alone.
std::pair<std::string, std::string> multipart_call(const json& payload, const std::vector<FilePart>& files) {
  const std::string boundary = "callboundary7";
  std::string out =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"payload\"\r\n\r\n" + payload.dump() + "\r\n";
  for (const FilePart& f : files) {
    out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"; filename=\"" + f.file_name +
           "\"\r\nContent-Type: " + f.type + "\r\n\r\n" + f.bytes + "\r\n";
  }
  return {out + "--" + boundary + "--\r\n", "multipart/form-data; boundary=" + boundary};
}

// What the sender on this computer does with a prepared request: the record it builds
// (a form the backend made goes as its bytes), sent by the native sender itself.
WireRequest send_from_this_computer(const json& prepared, const std::string& file_bytes, RawServer& target) {
  // Built from the backend's answer: method, URL and headers are copied as prepared, in their
  // order, because the signature may cover them.
  HttpRequest out;
  out.method = prepared["method"];
  out.url = prepared["url"];
  for (const auto& h : prepared["headers"]) out.headers.push_back({h["key"], h["value"]});
  const json& body = prepared["body"];
  if (body["mode"] == "form-data") {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. If
    // the bytes are missing, the empty default lets the call go on, and the failure is still
    // reported.
    EXPECT_TRUE(body.contains("content_base64")) << body.dump();
    // The form must go out as the very bytes the backend made. Building it again here could change
    // its boundary, and a signature over the body would no longer match.
    out.body = BodyBinary{body.value("content_base64", "")};
  } else if (body["mode"] == "binary") {
    // For a file body the caller supplies the bytes, as the sender on this computer has the file
    // itself. They are base64 encoded because BodyBinary carries them that way.
    out.body = BodyBinary{base64::encode(file_bytes)};
  }
  // Comparing with the earlier count shows that this call sent exactly one request, which is what
  // makes the last recorded one the right one to return.
  const std::size_t before = target.requests().size();
  auto sent = send_request(out);
  EXPECT_TRUE(sent) << sent.error();
  EXPECT_EQ(target.requests().size(), before + 1);
  return target.requests().back();
}

// Signatures over the body cover form-data and file bodies on the routes of this computer:
// the prepare takes the files as the cloud send does, and what the native sender sends is
// what was signed.
TEST_F(SendActionsTest, APrepareWithTheFilesSignsTheBytesThatGoOut) {
  // The length is given because the bytes include a zero, where a plain C string would end after
  // eight characters. The visible text has 8 + 3 + 5 = 16 bytes, and the 17th is the literal's
  // closing zero. Bytes like these also show that nothing on the way treats the file as text.
  const std::string pdf("%PDF-1.4\x00\x01\xff body", 17);
  json form = {
      {"mode", "form-data"},
      {"formData", json::array({{{"key", "note"}, {"value", "{{plain}}"}, {"type", "text"}, {"enabled", true}},
                                {{"key", "doc"}, {"value", "bill.pdf"}, {"type", "file"}, {"enabled", true}}})}};
  json binary = {{"mode", "binary"}};
  const json sigv4 = {{"type", "awsv4"},
                      {"awsv4",
                       {{"accessKey", "AKIDEXAMPLE"},
                        {"secretKey", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"},
                        {"region", "eu-west-1"},
                        {"service", "execute-api"}}}};
  // Signs the method, a line feed and the whole body, so any difference between the prepared and
  // the sent bytes changes the result. The check at the end of the loop rebuilds the same string.
  const json signature = {{"type", "signature"},
                          {"signature",
                           {{"secret", "builder-key"},
                            {"algorithm", "hmac-sha256"},
                            {"encoding", "hex"},
                            {"stringToSign", "{{method}}\n{{body}}"}}}};
  struct Case {
    std::string name;
    json auth, body;
    std::vector<FilePart> files;
  };
  // Both signing methods meet form-data with a file. SigV4 also covers a bare file body, and the
  // last case has text rows and no file, for which the prepare must return the finished form as
  // well.
  const Case cases[] = {
      {"SigV4 over form-data with a file", sigv4, form, {{"file_1", "bill.pdf", "application/pdf", pdf}}},
      {"SigV4 over a file body", sigv4, binary, {{"binary", "bill.pdf", "application/pdf", pdf}}},
      {"the signature builder over form-data with a file",
       signature,
       form,
       {{"file_1", "bill.pdf", "application/pdf", pdf}}},
      {"the signature builder over form-data of text rows",
       signature,
       json{{"mode", "form-data"}, {"formData", json::array({form["formData"][0]})}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json request = client_request("{{base}}/upload", json::array(), c.auth, c.body);
    request["method"] = "POST";
    auto [body, type] = multipart_call(call(request), c.files);
    auto reply = server.post_raw("/api/request_prepare", body, type, {{"Authorization", "Bearer " + owner.token}});
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const json& prepared = reply.body["data"];
    // A prepare answers 200 even when signing fails, so the status alone is not enough: this has
    // to be null before the request is sent.
    ASSERT_TRUE(prepared["auth_error"].is_null()) << prepared["auth_error"];
    const WireRequest got = send_from_this_computer(prepared, pdf, target);
    if (!c.files.empty()) {
      EXPECT_NE(got.body.find(pdf), std::string::npos);
    }
    if (c.body["mode"] == "form-data") {
      EXPECT_NE(got.body.find("visible"), std::string::npos);
    }
    if (c.auth["type"] == "awsv4") {
      // The payload hash the signature holds is the hash of the bytes the target got.
      const std::string canonical = prepared["auth_debug"]["canonical_request"];
      // The last line of a SigV4 canonical request is the payload hash, so the text after the last
      // line feed is compared with a SHA-256 of the body the target received.
      EXPECT_EQ(canonical.substr(canonical.rfind('\n') + 1), hex_encode(auth::digest(auth::Digest::Sha256, got.body)));
      EXPECT_TRUE(got.header("authorization").starts_with("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/")) << got.head;
      // A form's content type names its boundary and is part of what was signed. The header that
      // arrived must therefore be the same text as in the canonical request.
      if (c.body["mode"] == "form-data") {
        EXPECT_NE(canonical.find("content-type:" + got.header("content-type") + "\n"), std::string::npos) << canonical;
      }
    } else {
      // The HMAC is computed here from the received body with the key from the case, so it matches
      // only if the signed bytes are the sent bytes.
      EXPECT_EQ(got.header("x-signature"),
                hex_encode(auth::hmac(auth::Digest::Sha256, "builder-key", "POST\n" + got.body)));
    }
  }

  // Without its files (a JSON call, as the signing preview makes it), such a body cannot be signed here.
  json request = client_request("{{base}}/upload", json::array(), sigv4, form);
  request["method"] = "POST";
  // A prepare that cannot sign still answers 200. The reason is a string in auth_error, and no
  // content_base64 is given, so nobody takes an unsigned form for a finished one.
  auto preview = server.post("request_prepare", call(request), owner.token);
  ASSERT_EQ(preview.status, 200) << preview.raw;
  EXPECT_TRUE(preview.body["data"]["auth_error"].is_string());
  EXPECT_FALSE(preview.body["data"]["body"].contains("content_base64"));
}

TEST_F(SendActionsTest, ALocalSendsHistoryHoldsTheValuesThatWentOut) {
  // {{$guid}} yields a generated value, so resolving it a second time would not give the same
  // header. That makes it a good test of whether history keeps what was sent.
  const json request = client_request("{{base}}/x", json::array({row("X-Id", "{{$guid}}")}), {{"type", "none"}});
  auto prepared = server.post("request_prepare", call(request), owner.token);
  ASSERT_EQ(prepared.status, 200) << prepared.raw;
  json report = call(request);
  report["via"] = "desktop";
  // Hands the prepare's values back with the report. They let the stored entry show the generated
  // id that went out, which the comparison of the headers below checks.
  report["send_values"] = prepared.body["data"]["send_values"];
  // Over the 1 MiB every other action takes.
  report["response"] = {{"status", 200},
                        {"status_text", "OK"},
                        {"headers", json::array()},
                        {"body", std::string(2 * 1024 * 1024, 'x')},
                        {"is_text", true},
                        {"size", 2 * 1024 * 1024},
                        {"time_ms", 5},
                        {"final_url", target.url("/x")},
                        {"content_type", "text/plain"}};
  report["error"] = nullptr;
  auto stored = server.post("request_history_store", report, owner.token);
  ASSERT_EQ(stored.status, 200) << stored.raw;
  EXPECT_EQ(stored.body["data"]["sent"]["headers"], prepared.body["data"]["headers"]);
  EXPECT_GT(stored.body["data"]["history_id"].get<std::int64_t>(), 0);
  // The prepare did not count as a send. The one stored report with a response did.
  EXPECT_EQ(stored.body["data"]["usage"]["today"], 1);

  // A report may not claim to come from the cloud, whose sends are recorded by the send action
  // itself.
  report["via"] = "cloud";
  EXPECT_EQ(server.post("request_history_store", report, owner.token).status, 422);
  // The source is changed to agent along with the broken status, and the message shows that the
  // status, text instead of a number, is what was refused.
  report["via"] = "agent";
  report["response"]["status"] = "200";
  auto bad = server.post("request_history_store", report, owner.token);
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(bad.body["message"], "The response's status must be a number.");
}

TEST_F(SendActionsTest, ScriptWritesReachOnlyTheCallersCurrentValues) {
  // Without an environment the id is sent as null, which the owner's write below uses.
  auto writes = [&](const TestUser& who, json set, json unset, std::optional<std::int64_t> env) {
    return server.post("environment_script_values",
                       {{"workspace_id", team},
                        {"environment_id", env ? json(*env) : json()},
                        {"set", std::move(set)},
                        {"unset", std::move(unset)}},
                       who.token);
  };
  // The viewer may change the current value of plain, which exists, but may not add fresh. The new
  // name is listed as skipped and the call still succeeds, so one name that cannot be written does
  // not lose the others.
  auto viewer_writes = writes(viewer, {{"plain", "mine"}, {"fresh", "1"}}, json::array(), environment);
  ASSERT_EQ(viewer_writes.status, 200) << viewer_writes.raw;
  EXPECT_EQ(viewer_writes.body["data"], (json{{"added", json::array()}, {"skipped", json::array({"fresh"})}}));

  // Reads the variables as the given user sees them, since current values differ from one user to
  // another.
  auto resolved = [&](const TestUser& who) {
    std::map<std::string, std::string> values;
    auto reply =
        server.post("environment_resolved", {{"workspace_id", team}, {"environment_id", environment}}, who.token);
    for (const json& v : reply.body["data"]["variables"]) values[v["key"]] = v["value"];
    return values;
  };
  // The same variable read by two users: the viewer's write changed the viewer's value and left
  // the owner's as it was.
  EXPECT_EQ(resolved(viewer)["plain"], "mine");
  EXPECT_EQ(resolved(owner)["plain"], "visible");

  // With no environment chosen, the environment's own plain is not the one written, so both names
  // are reported as added. Also, plain stands in set and unset at once, and the reply lists it as
  // added.
  auto owner_writes = writes(owner, {{"fresh", "2"}, {"plain", "again"}}, json::array({"plain"}), std::nullopt);
  ASSERT_EQ(owner_writes.status, 200) << owner_writes.raw;
  EXPECT_EQ(owner_writes.body["data"], (json{{"added", json::array({"fresh", "plain"})}, {"skipped", json::array()}}));

  EXPECT_EQ(writes(outsider, json::object(), json::array(), environment).status, 404);
  // Values must be strings; the number 1 is refused even for the owner.
  EXPECT_EQ(writes(owner, {{"n", 1}}, json::array(), environment).status, 422);
}

TEST_F(SendActionsTest, TheTokenFetchCallsItsEndpointAndNeverForAViewersSecret) {
  // A server apart from the fixture's target, so the requests counted below are token fetches and
  // nothing else.
  RawServer endpoint([](int fd, RawServer& s) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      s.record(req);
      const std::string body = R"({"access_token":"tok-123","token_type":"bearer","expires_in":3600})";
      velmora::testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  });
  const json oauth2 = {{"accessTokenUrl", endpoint.url("/token")},
                       {"clientId", "{{plain}}"},
                       {"clientSecret", "{{token}}"},
                       {"grantType", "client_credentials"}};
  const json body = {{"workspace_id", team}, {"environment_id", environment}, {"auth", {{"oauth2", oauth2}}}};
  auto got = server.post("request_oauth2_token", body, owner.token);
  ASSERT_EQ(got.status, 200) << got.raw;
  EXPECT_EQ(got.body["status"], true);
  // The reply holds the token and its lifetime. The endpoint's token_type is not passed on.
  EXPECT_EQ(got.body["data"], (json{{"access_token", "tok-123"}, {"expires_in", 3600}}));
  ASSERT_EQ(endpoint.requests().size(), 1u);

  // The refusal is a 200 with status false. The endpoint's count stays at 1, which shows that the
  // secret was not used on the viewer's behalf at all.
  auto refused = server.post("request_oauth2_token", body, viewer.token);
  ASSERT_EQ(refused.status, 200) << refused.raw;
  EXPECT_EQ(refused.body["status"], false);
  EXPECT_EQ(refused.body["message"],
            "Getting this token needs secret values that are hidden from viewers. Ask an editor to get it.");
  EXPECT_EQ(endpoint.requests().size(), 1u);

  // Changes a copy, so the rest of the call stays valid and the private address is the reason it
  // fails. The loopback setting does not open this range.
  json blocked = body;
  blocked["auth"]["oauth2"]["accessTokenUrl"] = "http://10.0.0.1/token";
  auto no = server.post("request_oauth2_token", blocked, owner.token);
  EXPECT_EQ(no.body["status"], false);
}

TEST(SendActionsLimit, TheDailyLimitIsAnOutcomeOfItsOwnNotATooManyRequests) {
  RawServer target(echo());
  // Starts its own backend because the limit is set when the process starts. A limit of 1 makes
  // the second send the first one over it.
  BackendProcess server({"--allow-loopback-targets", "--daily-send-limit", "1"});
  const TestUser me = server.make_user("Lena", "lena@example.com");
  // A new user already has a workspace, so the first entry of the list can be used without
  // creating one.
  const std::int64_t personal = server.post("workspace_list", json::object(), me.token).body["data"][0]["id"];
  const json call = {{"workspace_id", personal},
                     {"item_id", nullptr},
                     {"request", client_request(target.url("/x"), json::array(), {{"type", "none"}})},
                     {"variables", json::object()},
                     {"environment_id", nullptr}};
  auto first = server.post("request_send", call, me.token);
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["data"]["usage"], (json{{"today", 1}, {"limit", 1}}));
  // Reaching the limit gives a 200 with an error in the data, not the 429 used for too many calls
  // in flight. Nothing is stored and the target still has one request.
  auto second = server.post("request_send", call, me.token);
  ASSERT_EQ(second.status, 200) << second.raw;
  EXPECT_EQ(second.body["data"]["error"],
            (json{{"code", "daily_limit"},
                  {"message", "You have reached today's limit of 1 sends. It starts again at midnight UTC."}}));
  EXPECT_EQ(second.body["data"]["history_id"], 0);
  EXPECT_EQ(target.requests().size(), 1u);
}

// Answers every request once the test lets it, with a token the token fetch can read.
RawServer::Handler held_until(std::shared_future<void> released) {
  // Holds a copy of the shared future, so all connections wait for the same release. A request is
  // recorded before the wait, which lets the test count calls that are still unanswered. Once
  // released, the wait returns at once and later calls are answered without delay.
  return [released](int fd, RawServer& server) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      released.wait();
      const std::string body = R"({"access_token":"tok-held","expires_in":60})";
      velmora::testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  };
}

// More calls than the server has threads wait on a target that does not answer yet:
// each is in flight at the target at once, while everything else is still answered.
TEST(SendActionsWaits, CallsWaitingOnTheirTargetsHoldNoActionSlot) {
  std::promise<void> release;
  RawServer target(held_until(release.get_future().share()));
  BackendProcess server({"--allow-loopback-targets"});
  struct Caller {
    TestUser user;
    std::int64_t workspace = 0;
  };
  std::vector<Caller> callers;
  // Five separate users, since the cap applies per user. The list is complete before any thread
  // starts and is just read afterwards, so the threads need no lock for it.
  for (int i = 0; i < 5; ++i) {
    Caller c{server.make_user("User " + std::to_string(i), "user" + std::to_string(i) + "@example.com"), 0};
    c.workspace = server.post("workspace_list", json::object(), c.user.token).body["data"][0]["id"];
    callers.push_back(c);
  }
  auto send = [&](const Caller& c) {
    return server.post("request_send",
                       {{"workspace_id", c.workspace},
                        {"item_id", nullptr},
                        {"request", client_request(target.url("/slow"), json::array(), {{"type", "none"}})},
                        {"variables", json::object()},
                        {"environment_id", nullptr}},
                       c.user.token);
  };
  auto fetch_token = [&](const Caller& c) {
    const json oauth2 = {{"accessTokenUrl", target.url("/token")},
                         {"clientId", "id"},
                         {"clientSecret", "secret"},
                         {"grantType", "client_credentials"}};
    return server.post("request_oauth2_token",
                       {{"workspace_id", c.workspace}, {"environment_id", nullptr}, {"auth", {{"oauth2", oauth2}}}},
                       c.user.token);
  };

  // Eight calls each, the most one user may have in flight: four users send, one fetches tokens.
  constexpr std::size_t kEach = 8;
  std::vector<std::future<Reply>> sends, fetches;
  // 32 sends, shared out by i % 4 so that each of the first four users has eight. The index is
  // captured by value because the loop moves on while the thread runs. std::launch::async is
  // needed: a deferred call would not start before its get().
  for (std::size_t i = 0; i < 4 * kEach; ++i) {
    sends.push_back(std::async(std::launch::async, [&, i] { return send(callers[i % 4]); }));
  }
  // The fifth user's eight token fetches bring the total to 40 calls.
  for (std::size_t i = 0; i < kEach; ++i) {
    fetches.push_back(std::async(std::launch::async, [&] { return fetch_token(callers[4]); }));
  }
  // However the test ends, the target lets its calls go before anything waits for them.
  struct Release {
    // The object is declared after the futures and so is destroyed before them. A future from
    // std::async waits in its destructor for its call, so if an ASSERT left the test with the
    // target still holding its answers, the test would hang.
    std::promise<void>& promise;
    bool given = false;
    void now() {
      // Setting a promise twice throws, and the destructor runs even after an explicit release, so
      // the flag lets just the first call through.
      if (!given) promise.set_value();
      given = true;
    }
    ~Release() { now(); }
  } let_go{release};
  const std::size_t all = sends.size() + fetches.size();
  // Stops as soon as all 40 requests are recorded. The bound of 400 rounds turns a backend that
  // runs fewer calls at once into a failed check instead of an endless wait.
  for (int tick = 0; tick < 400 && target.requests().size() < all; ++tick) target.wait(50);
  ASSERT_EQ(target.requests().size(), all) << "the calls did not all reach the target at once";

  // A user at the cap is refused another call of either kind, before anything is sent.
  const std::string at_cap = "You already have 8 requests waiting for their answers. Let one finish, then try again.";
  // The first user has eight sends waiting and is refused a send and a fetch; the fifth has eight
  // fetches and is refused a send. Both kinds therefore share one count. A call wrongly let
  // through would wait on the held target.
  for (const Reply& refused : {send(callers[0]), fetch_token(callers[0]), send(callers[4])}) {
    EXPECT_EQ(refused.status, 429) << refused.raw;
    EXPECT_EQ(refused.body, (json{{"message", at_cap}, {"code", "too_many_requests"}}));
  }
  EXPECT_EQ(target.requests().size(), all);
  // While the 40 calls wait, other actions must still answer, also for users who are at their cap.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(server.post("system_health").status, 200);
    EXPECT_EQ(server.post("auth_me", json::object(), callers[i % 5].user.token).status, 200);
  }

  // Has to come before the first get(), which would otherwise wait for an answer the target is
  // still holding.
  let_go.now();
  for (auto& sent : sends) {
    Reply reply = sent.get();
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["data"]["response"]["status"], 200);
    EXPECT_GT(reply.body["data"]["history_id"], 0);
  }
  for (auto& fetched : fetches) {
    Reply reply = fetched.get();
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["data"], (json{{"access_token", "tok-held"}, {"expires_in", 60}}));
  }
  // The first user's eight sends are in history, and the refused ninth left no entry.
  auto history = server.post("history_list", {{"workspace_id", callers[0].workspace}}, callers[0].user.token);
  EXPECT_EQ(history.body["data"]["total"], kEach);
  // Every place was given back.
  EXPECT_EQ(send(callers[0]).status, 200);
}

}  // namespace
}  // namespace velmora::backend::testing
