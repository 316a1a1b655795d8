// Collection files 2.0 and 2.1: every body mode, both authorisation shapes, scripts,
// examples and variables read; 2.1 written so that write → read → write is the identity.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/collection_file.h"
#include "formats/imports.h"
#include "formats/records.h"

namespace velmora::backend::formats {
namespace {

// Runs collection documents through the general importer and compares the resulting model with
// expected values, then writes the model back and reads it again. One large document serves
// several tests, which reach its items by position; smaller documents are put together around a
// single URL or authorization value. A failed import is recorded as a test failure and yields an
// empty Import, so a caller that indexes into the bundle relies on the import having worked.
Import imported(std::string_view json) {
  auto result = import_data(Value::parse(json));
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? std::move(result.value()) : Import{};
}

// Tests find these items by index, 0 to 7, and the round trip counts on there being eight, so
// inserting or reordering one means changing those numbers. The raw string ends at the first
// closing parenthesis followed by a quote, so the JSON must not contain that pair.
constexpr std::string_view kTwoOne = R"({
  "info": {"_postman_id": "ignored", "name": "Shop", "description": {"content": "The shop."},
           "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "auth": {"type": "apikey", "apikey": [{"key": "key", "value": "X-Key"}, {"key": "value", "value": "{{k}}"},
                                         {"key": "in", "value": "header"}]},
  "event": [{"listen": "prerequest", "script": {"exec": ["pm.a();", "pm.b();"]}},
            {"listen": "test", "script": {"exec": "pm.test();"}}],
  "variable": [{"key": "host", "value": "shop.example"}, {"key": "secret", "value": "s", "type": "secret"},
               {"key": "off", "value": 3, "disabled": true}],
  "item": [
    {"name": "Orders", "auth": {"type": "noauth"}, "item": [
      {"id": 99, "name": "Create", "request": {
        "method": "post", "url": {"raw": "https://{{host}}/orders?x=1", "query": [
          {"key": "x", "value": "1"}, {"key": "y", "value": "2", "disabled": true, "description": "why"}]},
        "header": [{"key": "Content-Type", "value": "application/json"}, {"key": "X-Off", "value": "1", "disabled": true}],
        "body": {"mode": "raw", "raw": "{\"a\":1}"},
        "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "{{t}}", "type": "string"}]},
        "description": "Makes an order."},
       "event": [{"listen": "test", "script": {"exec": ["ok();"]}}],
       "response": [{"name": "Made", "code": 201, "header": [{"key": "content-type", "value": "application/json"},
                                                            {"key": "X-Id", "value": "7"}], "body": "{}"},
                    {"name": "Odd", "body": {"not": "text"}}]}
    ]},
    {"name": "Form", "request": {"method": "PUT", "url": "https://a.example/f",
      "body": {"mode": "formdata", "formdata": [{"key": "t", "value": "v", "type": "text"},
                                                {"key": "f", "src": "/home/me/secret.png", "type": "file"},
                                                {"key": "g", "src": ["a.txt", "b.txt"], "type": "file", "disabled": true}]}}},
    {"name": "Urlencoded", "request": {"method": "POST", "url": {"protocol": "http", "host": ["a", "example"],
      "port": "8080", "path": ["v1", ":id"], "query": [{"key": "q", "value": "1"}]},
      "body": {"mode": "urlencoded", "urlencoded": [{"key": "a", "value": "1"}, {"key": "b", "value": "2", "disabled": true}]}}},
    {"name": "File", "request": {"method": "POST", "url": "x", "body": {"mode": "file", "file": {"src": "/etc/passwd"}}}},
    {"name": "GraphQL", "request": {"method": "POST", "url": "x",
      "body": {"mode": "graphql", "graphql": {"query": "{ me }", "variables": "{\"a\": 1}"}}}},
    {"name": "Bare", "request": "https://a.example/bare?z"},
    {"name": "Odd method", "request": {"method": "PROPFIND", "url": "x"}},
    {"name": "Hawk", "request": {"method": "GET", "url": "x", "auth": {"type": "hawk", "hawk": []}}}
  ]
})";

// Walks the shared document item by item. Where a value has no counterpart in the model, the test
// pins both the replacement and the note that tells the user about it.
TEST(CollectionFileTest, ReadsTreeRequestsAndEveryBodyMode) {
  Import import = imported(kTwoOne);
  ASSERT_EQ(import.format, FileFormat::CollectionFile);
  const Collection& c = import.bundle.collections[0];
  EXPECT_EQ(c.name, "Shop");
  EXPECT_EQ(c.description, "The shop.");
  ASSERT_EQ(c.items.size(), 8u);
  const Item& orders = c.items[0];
  ASSERT_EQ(orders.kind, Item::Kind::Folder);
  const Item& create = orders.children[0];
  EXPECT_EQ(create.description, "Makes an order.");
  const Request& r = create.request;
  // The file says "post"; methods are put in capitals on reading.
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://{{host}}/orders?x=1");
  // The rows come from the query list, not from the raw URL: y is disabled and appears in the list
  // alone. The fourth field of a Row is false for a disabled entry.
  EXPECT_EQ(r.params, (std::vector<Row>{{"x", "1", ""}, {"y", "2", "why", false}}));
  EXPECT_EQ(r.headers, (std::vector<Row>{{"Content-Type", "application/json", ""}, {"X-Off", "1", "", false}}));
  EXPECT_EQ(r.body.mode, "raw");
  EXPECT_EQ(r.body.language, "json");  // from the Content-Type header, with no language given
  EXPECT_EQ(r.scripts.test, "ok();");

  const Body& form = c.items[1].request.body;
  EXPECT_EQ(form.mode, "form-data");
  // The fifth field marks a file row, whose value is the path from src. Where src is a list, the
  // first name is kept, so a.txt and b.txt become a.txt.
  EXPECT_EQ(form.form_data,
            (std::vector<Row>{
                {"t", "v", ""}, {"f", "/home/me/secret.png", "", true, true}, {"g", "a.txt", "", false, true}}));
  const Request& encoded = c.items[2].request;
  // With no raw text the URL is built from its parts: protocol, host labels joined by dots, port,
  // path segments joined by slashes, then the query.
  EXPECT_EQ(encoded.url, "http://a.example:8080/v1/:id?q=1");
  EXPECT_EQ(encoded.body.urlencoded, (std::vector<Row>{{"a", "1", ""}, {"b", "2", "", false}}));
  EXPECT_EQ(c.items[3].request.body.mode, "binary");
  EXPECT_EQ(c.items[4].request.body.graphql_query, "{ me }");
  EXPECT_EQ(c.items[4].request.body.graphql_variables, "{\"a\": 1}");
  EXPECT_EQ(c.items[5].request.url, "https://a.example/bare?z");
  // A request that is a bare string still gets its parameters from the URL; "?z" has no equals
  // sign and becomes a row with an empty value.
  EXPECT_EQ(c.items[5].request.params, (std::vector<Row>{{"z", "", ""}}));
  EXPECT_EQ(c.items[6].request.method, "GET");
  EXPECT_EQ(c.items[7].request.auth["type"], "none");
  // The whole list is compared, so order and repeats count. The notes stem from the authorization
  // on the Orders folder, the PROPFIND request and the hawk request, in that order.
  EXPECT_EQ(import.notes,
            (std::vector<std::string>{
                "Folder authorization and scripts have no place in Velmora, so they were left out; the requests inside "
                "use the collection's.",
                "Requests with a method other than GET, POST, PUT, PATCH, DELETE, HEAD and OPTIONS became GET.",
                "The authorization type \"hawk\" has no counterpart in Velmora, so requests that used it were given "
                "none."}));
}

// A URL given as parts, with no "raw": host and path meet at exactly one slash, however the
// path is written.
TEST(CollectionFileTest, AUrlInPartsJoinsHostAndPathWithOneSlash) {
  struct Case {
    std::string_view name, url, want;
  };
  // The path comes as text or as a list. Extra leading slashes collapse into one, and so does an
  // empty first segment; a path of one slash stays, while a missing path adds none before the
  // query. Without a protocol, nothing is put in front of the host.
  const Case cases[] = {
      {"a path text with its own slash", R"({"host": ["{{base_url}}"], "path": "/stacks/{{id}}"})",
       "{{base_url}}/stacks/{{id}}"},
      {"a path text without one", R"({"protocol": "https", "host": ["{{base_url}}"], "path": "stacks/x"})",
       "https://{{base_url}}/stacks/x"},
      {"a path text with two", R"({"protocol": "https", "host": "api.example.com", "path": "//stacks"})",
       "https://api.example.com/stacks"},
      {"a path of a slash alone", R"({"protocol": "https", "host": "api.example.com", "path": "/"})",
       "https://api.example.com/"},
      {"a path list", R"({"protocol": "https", "host": ["api", "example", "com"], "path": ["stacks", ":id"]})",
       "https://api.example.com/stacks/:id"},
      {"a path list with an empty first segment",
       R"({"protocol": "https", "host": ["api", "example", "com"], "path": ["", "stacks"]})",
       "https://api.example.com/stacks"},
      {"no path", R"({"protocol": "https", "host": ["api", "example", "com"], "query": [{"key": "q", "value": "1"}]})",
       "https://api.example.com?q=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // The case's URL is JSON already, so it is spliced in unquoted as the value of "url".
    const std::string file =
        R"({"info": {"name": "Parts", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
            "item": [{"name": "Stack", "request": {"method": "GET", "url": )" +
        std::string(c.url) + "}}]}";
    Import import = imported(file);
    ASSERT_EQ(import.bundle.collections.size(), 1u);
    EXPECT_EQ(import.bundle.collections[0].items.at(0).request.url, c.want);
  }
}

TEST(CollectionFileTest, AuthScriptsExamplesAndVariables) {
  Import import = imported(kTwoOne);
  const Collection& c = import.bundle.collections[0];
  ASSERT_TRUE(c.auth);
  // The file's list of key and value pairs becomes one object. Comparing the dumped text pins the
  // order of its members as well.
  EXPECT_EQ((*c.auth)["apikey"].dump(), R"({"key":"X-Key","value":"{{k}}","in":"header"})");
  ASSERT_TRUE(c.scripts);
  // A script given as a list of lines is joined with newlines; one given as plain text is taken as
  // it is.
  EXPECT_EQ(c.scripts->pre, "pm.a();\npm.b();");
  EXPECT_EQ(c.scripts->test, "pm.test();");
  const Item& create = c.items[0].children[0];
  EXPECT_EQ(create.request.auth["bearer"]["token"], "{{t}}");
  ASSERT_EQ(create.examples.size(), 2u);
  // The content-type header moves into the example's own field and leaves the header rows, so X-Id
  // alone remains.
  EXPECT_EQ(create.examples[0], (Example{"Made", 201, "application/json", {{"X-Id", "7"}}, "{}"}));
  // A body that is not text is kept as its compact JSON.
  EXPECT_EQ(create.examples[1].body, R"({"not":"text"})");
  // A request without an auth entry inherits, which differs from "noauth", read as "none".
  EXPECT_EQ(c.items[1].request.auth["type"], "inherit");

  // Collection variables become an environment named after the collection. In its rows the third
  // field marks a secret and the fourth is false for a disabled variable; the number 3 turns into
  // text.
  ASSERT_EQ(import.bundle.environments.size(), 1u);
  EXPECT_EQ(import.bundle.environments[0].name, "Shop");
  EXPECT_EQ(import.bundle.environments[0].variables, (std::vector<Variable>{{"host", "shop.example", false, true, ""},
                                                                            {"secret", "s", true, true, ""},
                                                                            {"off", "3", false, false, ""}}));
}

TEST(CollectionFileTest, VersionTwoZeroAuthObjects) {
  struct Case {
    std::string_view name, auth, want_type, want_settings;
  };
  const Case cases[] = {
      {"basic", R"({"type": "basic", "basic": {"username": "u", "password": "p", "saveHelperData": true}})", "basic",
       R"({"username":"u","password":"p"})"},
      {"oauth1 in the query", R"({"type": "oauth1", "oauth1": {"consumerKey": "c", "addParamsToHeader": false}})",
       "oauth1", ""},
      {"oauth2 password grant",
       R"({"type": "oauth2", "oauth2": [{"key": "grant_type", "value": "password_credentials"},
          {"key": "addTokenTo", "value": "queryParams"}, {"key": "accessToken", "value": "a"}]})",
       "oauth2", ""},
      {"jwt", R"({"type": "jwt", "jwt": [{"key": "isSecretBase64Encoded", "value": true},
          {"key": "headerPrefix", "value": "JWT"}, {"key": "addTokenTo", "value": "queryParam"}]})",
       "jwt", ""},
      {"noauth", R"({"type": "noauth"})", "none", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc =
        R"({"info": {"name": "A", "schema": "https://schema.getpostman.com/json/collection/v2.0.0/collection.json"},
                          "item": [{"name": "R", "request": {"method": "GET", "url": "x", "auth": )" +
        std::string(c.auth) + "}}]}";
    Import import = imported(doc);
    const Value& auth = import.bundle.collections[0].items[0].request.auth;
    EXPECT_EQ(auth["type"], c.want_type);
    if (!c.want_settings.empty()) {
      // For basic this also shows that saveHelperData, which the model does not hold, is dropped.
      EXPECT_EQ(auth[std::string(c.want_type)].dump(), c.want_settings);
    }
    // The file's false for addParamsToHeader turns into the place "query".
    if (c.want_type == "oauth1") {
      EXPECT_EQ(auth["oauth1"]["addTo"], "query");
    }
    if (c.want_type == "oauth2") {
      EXPECT_EQ(auth["oauth2"]["grantType"], "password");
      EXPECT_EQ(auth["oauth2"]["addTo"], "query");
      EXPECT_EQ(auth["oauth2"]["accessToken"], "a");
    }
    // The file spells the place "queryParam" here and "queryParams" for oauth2; both must end up
    // as "query".
    if (c.want_type == "jwt") {
      EXPECT_EQ(auth["jwt"]["secretBase64"], true);
      EXPECT_EQ(auth["jwt"]["prefix"], "JWT");
      EXPECT_EQ(auth["jwt"]["addTo"], "query");
    }
  }
}

// Equal text from two writes is not enough by itself, since something dropped by the first write
// would be absent from both. The model read back is therefore compared with the one that was
// written, too.
TEST(CollectionFileTest, WriteReadWriteIsTheIdentity) {
  Import import = imported(kTwoOne);
  Collection& c = import.bundle.collections[0];
  // Every type's settings survive a round trip through the file's names and values.
  for (std::string_view type : {"oauth1", "oauth2", "awsv4", "jwt", "signature", "digest", "ntlm"}) {
    // The GraphQL item is copied as a carrier for each type's default settings. Being a copy, it
    // stays valid when push_back moves the list's storage.
    Item item = c.items[4];
    item.name = std::string(type);
    item.request.auth = default_auth(type);
    c.items.push_back(item);
  }
  Value first = write_collection_file(c, "5a1e0c2a-0000-4000-8000-000000000001");
  EXPECT_EQ(first["info"]["schema"], "https://schema.getpostman.com/json/collection/v2.1.0/collection.json");
  EXPECT_EQ(first["info"]["_postman_id"], "5a1e0c2a-0000-4000-8000-000000000001");
  Reading reading;
  Bundle again = read_collection_file(first, reading);
  ASSERT_TRUE(reading.ok()) << reading.refusal();
  // The id is written into the file, so both writes need the same one for their texts to match.
  Value second = write_collection_file(again.collections[0], "5a1e0c2a-0000-4000-8000-000000000001");
  EXPECT_EQ(first.dump(2), second.dump(2));
  // What the model holds in a mode's own terms comes back whole.
  EXPECT_EQ(again.collections[0].items[0].children[0], c.items[0].children[0]);
  // Index 8 is the first item appended above, after the eight that came from the document.
  for (std::size_t i = 8; i < c.items.size(); ++i)
    EXPECT_EQ(again.collections[0].items[i].request.auth, c.items[i].request.auth);
}

}  // namespace
}  // namespace velmora::backend::formats
