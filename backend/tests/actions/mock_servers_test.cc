// Mock servers against the real server: the actions that set one up, the answers of the
// mock origin over real HTTP (routing, example choice, safety headers, delay, call
// count), the roles, and the cloud route reaching the mock origin and nothing beside it.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <regex>

#include "support/backend_process.h"
#include "support/collection_helpers.h"
#include "support/raw_client.h"

namespace velmora::backend::testing {
namespace {

using nlohmann::json;

// These tests drive mock servers from both sides: the JSON actions that a signed-in user posts,
// and plain HTTP calls to the separate mock port. The fixture builds one collection whose requests
// and saved examples are what the mock has to answer from. A test then switches the mock on with
// `store`, cuts the path out of the returned URL with `mock_path`, and asks for addresses under it
// with `call` or a raw connection. The expected statuses, bodies and route positions are written
// against exactly the collection built in `SetUp`, so a change there has to be carried into the
// tests.
json request_to(const std::string& method, const std::string& url) {
  return {{"method", method},
          {"url", url},
          {"params", json::array()},
          {"headers", json::array()},
          {"auth", {{"type", "inherit"}}},
          {"body", {{"mode", "none"}}},
          {"scripts", {{"pre", ""}, {"test", ""}}}};
}

// GoogleTest builds a new fixture object for each test, so the server process, the user and the
// ids below are not carried over, and a test may delete the mock or add requests without upsetting
// another.
class MockServersTest : public ::testing::Test {
 protected:
  // The order of the requests matters: the first test reads the route list by position, with "List
  // users" at 0, "Me" at 2 and "Delete user" at 4.
  void SetUp() override {
    ada = server.make_user("Ada", "ada@example.com");
    team = make_team(server, ada, "Mock team");
    collection = new_collection(server, ada, team, "Users API");
    users = request("GET", "{{baseUrl}}/users", "List users");
    // "All" has to be the first example with a 2xx status, because a call that names no example
    // expects its body, `[1,2]`. "Broken" can then be reached by its code 500, and "Empty", which
    // shares the status 200, by its name.
    example(users, "All", 200, "application/json", json::array(), "[1,2]");
    example(users, "Broken", 500, "application/json", json::array(), "{\"error\":1}");
    example(users, "Empty", 200, "application/json", json::array(), "[]");
    auto one = request("GET", "{{baseUrl}}/users/{{id}}", "One user");
    // One header of each kind: `Set-Cookie` must not reach the caller, `X-Custom` must, and the
    // false `Content-Length` must give way to the real one, which is 8 for `{"id":7}`.
    example(one, "One", 200, "application/json",
            {{{"key", "Set-Cookie"}, {"value", "session=stolen"}},
             {{"key", "X-Custom"}, {"value", "kept"}},
             {{"key", "Content-Length"}, {"value", "999"}}},
            "{\"id\":7}");
    // An absolute URL with a query, where the others start with a variable: its route must still
    // come out as `/users/me`. It is saved after `/users/{{id}}`, which also fits that path, so a
    // router that took the first match would give the wrong answer.
    auto me = request("GET", "https://api.example.com/users/me?x=1", "Me");
    example(me, "Me", 200, "text/html", json::array(), "<script>alert(1)</script>");
    auto made = request("POST", "{{baseUrl}}/users", "Create user");
    example(made, "Made", 201, "application/json", json::array(), "{\"made\":true}");
    // Left without an example on purpose: it is the route that matches and still answers 404.
    request("DELETE", "{{baseUrl}}/users/{{id}}", "Delete user");
  }

  // Saves a request at the top level of the collection (`parent_id` is null) and returns its id,
  // which `example` needs to attach answers to it.
  std::int64_t request(const std::string& method, const std::string& url, const std::string& name) {
    auto reply = server.post("collection_item_store",
                             {{"collection_id", collection},
                              {"parent_id", nullptr},
                              {"type", "request"},
                              {"name", name},
                              {"request", request_to(method, url)}},
                             ada.token);
    // EXPECT and not ASSERT, here and in `store`: GoogleTest's ASSERT macros return without a
    // value, so they cannot stand in a function that returns one.
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body["data"]["id"];
  }

  // Saves one example under a request. The headers are an array of objects with `key` and `value`,
  // and the content type travels in a field of its own. Examples are later expected back in the
  // order they were saved.
  void example(std::int64_t item, const std::string& name, int status, const std::string& type, const json& headers,
               const std::string& body) {
    auto reply = server.post("example_store",
                             {{"item_id", item},
                              {"name", name},
                              {"status", status},
                              {"content_type", type},
                              {"headers", headers},
                              {"body", body}},
                             ada.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
  }

  // Creates the collection's mock on the first call and changes the same one afterwards. It
  // returns the whole reply, not just `data`, because the tests also check the message, which
  // depends on what the call changed.
  json store(const json& fields) {
    json body = fields;
    body["collection_id"] = collection;
    auto reply = server.post("mock_store", body, ada.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body;
  }

  // The path of the mock URL on the mock port: "/<token>".
  std::string mock_path(const json& info) {
    // Expects the `data` part of a reply, not the whole reply.
    std::string url = info["mock"]["url"];
    std::string origin = "http://127.0.0.1:" + std::to_string(server.mock_port());
    EXPECT_EQ(url.rfind(origin, 0), 0u) << url;
    return url.substr(origin.size());
  }

  // Opens a new client for each call, so no connection state passes from one to the next. A method
  // other than the four named is sent as OPTIONS. The result is empty when the connection fails,
  // so a caller that uses `->` relies on the call having gone through.
  httplib::Result call(const std::string& method, const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", server.mock_port());
    if (method == "GET") return client.Get(path, headers);
    if (method == "HEAD") return client.Head(path, headers);
    if (method == "POST") return client.Post(path, headers, "", "text/plain");
    if (method == "DELETE") return client.Delete(path, headers);
    return client.Options(path, headers);
  }

  BackendProcess server;
  TestUser ada;
  // Zero until `SetUp` fills them in. `users` keeps the id of "List users", which the route list
  // is compared with.
  std::int64_t team = 0, collection = 0, users = 0;
};

// Walks one mock through its life: absent, created, delayed, off, on, deleted and created again.
// The steps depend on each other, since each expected message tells what changed from the state
// the step before left behind.
TEST_F(MockServersTest, TheDialogsActionsSetUpAMock) {
  auto none = server.post("mock_data", {{"collection_id", collection}}, ada.token);
  ASSERT_EQ(none.status, 200) << none.raw;
  // Before a mock exists the action still succeeds: the mock is null, but the routes are already
  // listed from the collection's requests, with the number of examples each one has.
  EXPECT_TRUE(none.body["data"]["mock"].is_null());
  ASSERT_EQ(none.body["data"]["routes"].size(), 5u);
  EXPECT_EQ(none.body["data"]["routes"][0],
            (json{{"id", users}, {"method", "GET"}, {"path", "/users"}, {"name", "List users"}, {"examples", 3}}));
  EXPECT_EQ(none.body["data"]["routes"][2]["path"], "/users/me");
  EXPECT_EQ(none.body["data"]["routes"][4]["examples"], 0);

  auto made = store({{"enabled", true}, {"delay_ms", 0}});
  EXPECT_EQ(made["message"], "Mock server created.");
  // A reference into `made`, so it keeps the values from creation. The URL in it is compared
  // further down with the one after switching off and the one after deleting.
  const json& mock = made["data"]["mock"];
  EXPECT_TRUE(std::regex_match(mock_path(made["data"]), std::regex("/[0-9a-f]{64}")));
  EXPECT_EQ(mock["enabled"], true);
  EXPECT_EQ(mock["calls"], 0);
  EXPECT_TRUE(mock["last_called_at"].is_null());
  // The token is kept sealed and looked up by its digest.
  std::string token = mock_path(made["data"]).substr(1);
  // Counts rows that hold the token in readable form, either inside the sealed column or as the
  // digest itself. The link is the only thing that gives access to the mock, so the bare token
  // must not be found in the table.
  EXPECT_EQ(*server.sql("SELECT count(*) FROM mock_servers WHERE token_sealed LIKE '%" + token +
                        "%' OR token_digest = '" + token + "'"),
            "0");

  // `sent` is a json value and not an int, so that a fraction and null can be sent as well.
  struct Delay {
    json sent;
    int stored;
  };
  // The delay is held within 0 to 3000 and rounded: 3500 becomes 3000, -20 becomes 0, 149.6
  // becomes 150, and null counts as 0. The stored value goes 0, 3000, 0, 150, 0, so each round is
  // a real change, and the message must name the stored number and not the one sent.
  for (const Delay& d : {Delay{3500, 3000}, Delay{-20, 0}, Delay{149.6, 150}, Delay{nullptr, 0}}) {
    SCOPED_TRACE(d.sent.dump());
    auto saved = store({{"enabled", true}, {"delay_ms", d.sent}});
    EXPECT_EQ(saved["data"]["mock"]["delay_ms"], d.stored);
    EXPECT_EQ(saved["message"], "Delay saved: " + std::to_string(d.stored) + " ms.");
  }
  // The delay is already 0 here, so only the flag changes and the message speaks of the switch.
  auto off = store({{"enabled", false}, {"delay_ms", 0}});
  EXPECT_EQ(off["message"], "Mock server turned off.");
  // A mock that is off still knows its link and answers 503. After the deletion below the same
  // link names nothing and answers 404.
  EXPECT_EQ(call("GET", mock_path(made["data"]) + "/users")->status, 503);
  EXPECT_EQ(store({{"enabled", true}, {"delay_ms", 0}})["message"], "Mock server turned on.");
  // Switching off and on keeps the link, so addresses already handed out go on working.
  EXPECT_EQ(off["data"]["mock"]["url"], mock["url"]);

  auto deleted = server.post("mock_delete", {{"collection_id", collection}}, ada.token);
  ASSERT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body["message"], "Mock server deleted.");
  EXPECT_TRUE(deleted.body["data"]["mock"].is_null());
  EXPECT_EQ(call("GET", mock_path(made["data"]) + "/users")->status, 404);
  // A new mock gets a new link.
  auto again = store({{"enabled", true}, {"delay_ms", 0}});
  EXPECT_NE(again["data"]["mock"]["url"], mock["url"]);
  EXPECT_EQ(again["data"]["mock"]["calls"], 0);
}

// Checks how a path and the two choosing headers lead to one example, and which headers each
// answer carries. The call count at the end depends on the number of calls made before it, so a
// new call to the mock in this test changes that figure.
TEST_F(MockServersTest, TheMockOriginAnswersWithTheChosenExample) {
  std::string base = mock_path(store({{"enabled", true}, {"delay_ms", 0}})["data"]);
  struct Case {
    std::string what, method, path;
    httplib::Headers headers;
    int status;
    std::string body;
  };
  // The name is looked at before the code, and a name or code that fits no example gives 404
  // instead of falling back to the first one. `%65` is the letter e, so `/us%65rs` is `/users`.
  // HEAD uses the GET route and has the same status with no body.
  const Case cases[] = {
      {"first 2xx example", "GET", "/users", {}, 200, "[1,2]"},
      {"by name", "GET", "/users", {{"x-mock-response-name", "Empty"}}, 200, "[]"},
      {"by code", "GET", "/users", {{"x-mock-response-code", "500"}}, 500, "{\"error\":1}"},
      {"name before code",
       "GET",
       "/users",
       {{"x-mock-response-name", "All"}, {"x-mock-response-code", "500"}},
       200,
       "[1,2]"},
      {"unknown name",
       "GET",
       "/users",
       {{"x-mock-response-name", "Nope"}},
       404,
       "{\"error\":\"The request GET /users has no example named \\\"Nope\\\".\"}"},
      {"unknown code",
       "GET",
       "/users",
       {{"x-mock-response-code", "418"}},
       404,
       "{\"error\":\"The request GET /users has no example with the status 418.\"}"},
      {"query ignored", "GET", "/users?page=2", {}, 200, "[1,2]"},
      {"variable segment", "GET", "/users/42", {}, 200, "{\"id\":7}"},
      {"literal beats a variable", "GET", "/users/me", {}, 200, "<script>alert(1)</script>"},
      {"percent-decoded", "GET", "/us%65rs", {}, 200, "[1,2]"},
      {"method matters", "POST", "/users", {}, 201, "{\"made\":true}"},
      {"HEAD answered by GET", "HEAD", "/users", {}, 200, ""},
      {"no example",
       "DELETE",
       "/users/1",
       {},
       404,
       "{\"error\":\"The request DELETE /users/1 has no saved example.\"}"},
      {"no route", "GET", "/orders", {}, 404, "{\"error\":\"No request in this collection matches GET /orders.\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = call(c.method, base + c.path, c.headers);
    // A failed call leaves the result empty, and `->` on it would crash the test, so this one
    // stops the test.
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    // Checked on the 404 answers as well as on the examples. Bodies are whatever a user saved,
    // such as the script in "Me": `nosniff` keeps a browser from guessing another type, and
    // `sandbox` keeps it from running scripts when the answer is opened as a page.
    EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply->get_header_value("Content-Security-Policy"), "sandbox");
    EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_FALSE(reply->has_header("Set-Cookie"));
  }
  auto one = call("GET", base + "/users/9");
  EXPECT_EQ(one->get_header_value("X-Custom"), "kept");
  // `{"id":7}` is 8 bytes. Had the saved 999 gone out, a client would wait for 991 bytes that
  // never come.
  EXPECT_EQ(one->get_header_value("Content-Length"), "8");
  EXPECT_EQ(one->get_header_value("Content-Type"), "application/json");

  // A preflight asks nothing of the collection and allows the choosing headers.
  auto preflight = call("OPTIONS", base + "/users",
                        {{"Origin", "http://localhost:4200"},
                         {"Access-Control-Request-Method", "GET"},
                         {"Access-Control-Request-Headers", "x-mock-response-code"}});
  EXPECT_EQ(preflight->status, 204);
  // A browser sends a cross-origin call with a header of this kind only if the preflight answer
  // lists it, so without this a web page could not choose an example.
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "x-mock-response-code");

  struct Refused {
    std::string path;
    int status;
  };
  // A token of the right shape that belongs to no mock, one of the wrong shape, and none at all.
  // The answers are the same, so a caller cannot tell from them how close a guess came.
  for (const Refused& r :
       {Refused{"/" + std::string(64, 'a') + "/users", 404}, Refused{"/not-a-token/users", 404}, Refused{"/", 404}}) {
    SCOPED_TRACE(r.path);
    auto reply = call("GET", r.path);
    EXPECT_EQ(reply->status, r.status);
    EXPECT_EQ(reply->body, "{\"error\":\"No mock server answers at this address.\"}");
    EXPECT_EQ(reply->get_header_value("Content-Security-Policy"), "sandbox");
  }

  // Every call but the preflight counted (the refused ones named no mock).
  auto info = server.post("mock_data", {{"collection_id", collection}}, ada.token);
  // There are 14 cases and the one call to `/users/9`, which makes 15. The 404 answers within the
  // mock and the HEAD call are counted too.
  EXPECT_EQ(info.body["data"]["mock"]["calls"], std::size(cases) + 1);
  EXPECT_TRUE(std::regex_match(info.body["data"]["mock"]["last_called_at"].get<std::string>(),
                               std::regex(R"(\d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2} UTC)")));
}

// A body after a head that frames none is read as the next response, with headers of the
// example's choosing; every status class goes out framed, and the next answer on the same
// connection is the mock's own.
TEST_F(MockServersTest, NoExampleCanSmuggleASecondResponse) {
  const std::string base = mock_path(store({{"enabled", true}, {"delay_ms", 0}})["data"]);
  // A complete response in itself. Sent after a 204 or 304, which have no body in HTTP, these
  // bytes would be taken for the answer to the next request on the connection.
  const std::string smuggled =
      "HTTP/1.1 200 OK\r\nSet-Cookie: planted=1\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nhi";
  const auto framed = request("GET", "{{baseUrl}}/framed", "Framed");
  // `status` is what the example is saved with, and `want_status` is what goes over the wire; they
  // differ for the 1xx codes.
  struct Case {
    int status;
    int want_status;
    std::string want_body;
  };
  // 101 and 103 are interim statuses, after which a client still waits for the final answer, so
  // the mock reports them as 502. 204 and 304 go out without the saved body. 200 and 404 may carry
  // it, since their length tells the client where it ends.
  const Case cases[] = {
      {101, 502,
       "{\"error\":\"The example \\\"Status 101\\\" has the status 101, which a mock cannot answer with: "
       "HTTP sends it only before the final answer.\"}"},
      {103, 502,
       "{\"error\":\"The example \\\"Status 103\\\" has the status 103, which a mock cannot answer with: "
       "HTTP sends it only before the final answer.\"}"},
      {200, 200, smuggled},
      {204, 204, ""},
      {304, 304, ""},
      {404, 404, smuggled},
  };
  for (const Case& c : cases) {
    // The name holds the status because the 502 message quotes it, as in "Status 101". `Refresh`
    // and `Location` could send a browser elsewhere, so they must be missing from each answer
    // below.
    example(framed, "Status " + std::to_string(c.status), c.status, "text/plain",
            {{{"key", "Refresh"}, {"value", "0; url=/elsewhere"}}, {{"key", "Location"}, {"value", "javascript:x"}}},
            smuggled);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A raw connection instead of `call`, because the test has to see what follows the first
    // answer on the same socket. The first request does not ask to close it, and HTTP/1.1 then
    // keeps it open; the second one does.
    RawClient client(server.mock_port());
    ASSERT_TRUE(client.send("GET " + base + "/framed HTTP/1.1\r\nHost: mock\r\nx-mock-response-code: " +
                            std::to_string(c.status) + "\r\n\r\n"));
    RawReply first = client.read_reply();
    EXPECT_EQ(first.status, c.want_status);
    EXPECT_EQ(first.body, c.want_body);
    // None for 204 and 304, and exactly one otherwise, the 502 answers included.
    EXPECT_EQ(first.headers.count("content-length"), c.want_status == 204 || c.want_status == 304 ? 0u : 1u);
    EXPECT_EQ(first.headers.count("refresh"), 0u);
    EXPECT_EQ(first.headers.count("location"), 0u);
    EXPECT_EQ(first.headers.count("set-cookie"), 0u);

    ASSERT_TRUE(client.send("GET " + base + "/users HTTP/1.1\r\nHost: mock\r\nConnection: close\r\n\r\n"));
    // If bytes of the saved body had been left on the connection, this would read them as a reply:
    // also status 200, but with the body `hi` and a cookie. The body and cookie checks are
    // therefore the ones that tell the two apart.
    RawReply second = client.read_reply();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "[1,2]");
    EXPECT_EQ(second.headers.count("set-cookie"), 0u);
  }
  // The examples themselves stay as saved, readable in the collection.
  auto detail = server.post("collection_item_data", {{"id", framed}}, ada.token);
  ASSERT_EQ(detail.status, 200) << detail.raw;
  // All six are kept, including the two the mock cannot answer with, and the one with status 101
  // comes first as it was saved first.
  EXPECT_EQ(detail.body["data"]["examples"].size(), std::size(cases));
  EXPECT_EQ(detail.body["data"]["examples"][0]["status"], 101);
  EXPECT_EQ(detail.body["data"]["examples"][0]["body"], smuggled);
}

// The routes are kept between calls: every change to the collection shows in the next call.
TEST_F(MockServersTest, TheNextCallFollowsEachChangeToTheCollection) {
  // The mock is stored once and not touched again, so what changes in the answers below comes from
  // the changes to the collection alone.
  std::string base = mock_path(store({{"enabled", true}, {"delay_ms", 0}})["data"]);
  // The lambda returns nothing, so ASSERT may be used in it, but a failure there ends only that
  // step and the test goes on with the next.
  auto expect = [&](const std::string& what, const std::string& path, int status, const std::string& body) {
    SCOPED_TRACE(what);
    auto reply = call("GET", base + path);
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->body, body);
  };
  expect("before", "/orders", 404, "{\"error\":\"No request in this collection matches GET /orders.\"}");

  auto orders = request("GET", "{{baseUrl}}/orders", "Orders");
  // The two 404 messages tell the states apart: "No request" means no route matched, "no saved
  // example" means the route is there but has nothing to answer with.
  expect("request added", "/orders", 404, "{\"error\":\"The request GET /orders has no saved example.\"}");

  auto saved = server.post("example_store",
                           {{"item_id", orders},
                            {"name", "Some"},
                            {"status", 200},
                            {"content_type", "application/json"},
                            {"headers", json::array()},
                            {"body", "[7]"}},
                           ada.token);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  expect("example saved", "/orders", 200, "[7]");

  // The update sends the version of the item it is based on, so it is read just before and not
  // assumed.
  auto detail = server.post("collection_item_data", {{"id", orders}}, ada.token);
  auto moved = server.post("collection_item_store",
                           {{"id", orders},
                            {"version", detail.body["data"]["version"]},
                            {"name", "Orders"},
                            {"request", request_to("GET", "{{baseUrl}}/purchases")}},
                           ada.token);
  ASSERT_EQ(moved.status, 200) << moved.raw;
  // The example belongs to the request and not to its path, so it moves along to the new URL.
  expect("URL changed", "/purchases", 200, "[7]");
  expect("old URL gone", "/orders", 404, "{\"error\":\"No request in this collection matches GET /orders.\"}");

  // `auto` copies the array out of the temporary reply, so it can still be used on the lines
  // below.
  auto examples = server.post("collection_item_data", {{"id", orders}}, ada.token).body["data"]["examples"];
  ASSERT_EQ(examples.size(), 1u);
  ASSERT_EQ(server.post("example_delete", {{"id", examples[0]["id"]}}, ada.token).status, 200);
  expect("example deleted", "/purchases", 404, "{\"error\":\"The request GET /purchases has no saved example.\"}");

  ASSERT_EQ(server.post("collection_item_delete", {{"id", orders}}, ada.token).status, 200);
  expect("request deleted", "/purchases", 404, "{\"error\":\"No request in this collection matches GET /purchases.\"}");
}

// Only a lower bound is checked, since a busy machine may take longer than the 400 ms, but never
// less. The clock starts before the connection is opened.
TEST_F(MockServersTest, TheDelayHoldsTheAnswerBack) {
  std::string base = mock_path(store({{"enabled", true}, {"delay_ms", 400}})["data"]);
  auto start = std::chrono::steady_clock::now();
  auto reply = call("GET", base + "/users");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply->status, 200);
  EXPECT_GE(took, std::chrono::milliseconds(400));
  // The API answers while mocks wait.
  EXPECT_EQ(server.post("system_health").status, 200);
}

// Someone outside the team gets 404, which does not reveal that the collection exists. A viewer,
// who may know of it, gets 403 for changes, and a call with no token gets 401.
TEST_F(MockServersTest, RolesForTheMockActions) {
  auto ed = server.make_user("Ed", "ed@example.com");
  auto vic = server.make_user("Vic", "vic@example.com");
  auto eve = server.make_user("Eve", "eve@example.com");
  add_member(server, ada, team, ed, "editor");
  add_member(server, ada, team, vic, "viewer");
  struct Case {
    std::string action;
    const TestUser* user;  // nullptr: no token
    int want;
  };
  // The cases run in this order: the editor's `mock_store` creates the mock, and the editor's
  // `mock_delete` comes last, after the refused ones, so that it still finds something to delete.
  const Case cases[] = {
      {"mock_store", &vic, 403},  {"mock_store", &eve, 404}, {"mock_store", nullptr, 401}, {"mock_store", &ed, 200},
      {"mock_data", &vic, 200},   {"mock_data", &eve, 404},  {"mock_data", nullptr, 401},  {"mock_delete", &vic, 403},
      {"mock_delete", &eve, 404}, {"mock_delete", &ed, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + (c.user ? c.user->name : "no token"));
    // The same fields go to each action; `mock_data` and `mock_delete` still answer 200 with the
    // two they have no use for.
    auto reply = server.post(c.action, {{"collection_id", collection}, {"enabled", true}, {"delay_ms", 0}},
                             c.user ? c.user->token : "");
    EXPECT_EQ(reply.status, c.want) << reply.raw;
    if (c.want == 200 && c.action != "mock_data") {
      EXPECT_FALSE(reply.body["message"].get<std::string>().empty());
    }
  }
  // Both fields are wrong at once and both are reported in one reply. A null delay is taken as 0,
  // but text is refused.
  auto bad =
      server.post("mock_store", {{"collection_id", collection}, {"enabled", "yes"}, {"delay_ms", "soon"}}, ada.token);
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(bad.body["errors"]["enabled"][0], "The enabled flag must be true or false.");
  EXPECT_EQ(bad.body["errors"]["delay_ms"][0], "The delay must be a number of milliseconds.");
}

TEST_F(MockServersTest, TheCloudRouteReachesTheMockOriginAndNothingBesideIt) {
  std::string url = store({{"enabled", true}, {"delay_ms", 0}})["data"]["mock"]["url"];
  // `request_send` itself answers 200 even when the target is refused. The outcome is in `data`:
  // either a `response`, or an `error` with a code.
  auto send = [&](const std::string& target) {
    auto reply = server.post("request_send",
                             {{"workspace_id", team},
                              {"item_id", nullptr},
                              {"request", request_to("GET", target)},
                              {"variables", json::object()},
                              {"environment_id", nullptr}},
                             ada.token);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body["data"];
  };
  auto mocked = send(url + "/users");
  ASSERT_TRUE(mocked["error"].is_null()) << mocked.dump();
  EXPECT_EQ(mocked["response"]["status"], 200);
  EXPECT_EQ(mocked["response"]["body"], "[1,2]");
  // The API's own port on the same address, and the mock port on another loopback address.
  for (const std::string& target : {"http://127.0.0.1:" + std::to_string(server.port()) + "/api/system_health",
                                    "http://127.0.0.2:" + std::to_string(server.mock_port()) + "/"}) {
    SCOPED_TRACE(target);
    // The first target has the mock's address with another port, the second its port with another
    // address, so a rule that compared only one of the two would let one of them through.
    EXPECT_EQ(send(target)["error"]["code"], "blocked_network");
  }
}

}  // namespace
}  // namespace velmora::backend::testing
