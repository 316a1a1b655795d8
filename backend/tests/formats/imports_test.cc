// What an imported file is taken for, backups written and read back, the caps on what one
// import may make, and the real-world fixtures of each format imported whole.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/backup.h"
#include "formats/collection_file.h"
#include "formats/imports.h"
#include "formats/records.h"
#include "support/import_fixtures.h"

namespace velmora::backend::formats {
namespace {

// Runs whole imports and checks the recognised format, the resulting bundle of collections and
// environments, or the refusal. import_data starts from parsed JSON and import_text from raw text,
// and both lead to the same kind of result. Backups and collection files are also written and read
// again, to show that a second pass changes nothing. Tests that read files through fixture() first
// call VELMORA_SKIP_WITHOUT.
std::string fixture(std::string_view name) { return testing::import_fixture(name); }

TEST(ImportsTest, FormatsAreRecognisedByTheirMembers) {
  struct Case {
    std::string_view name, json;
    int want_format;  // FileFormat, or -1 for a refusal
    std::string_view want_error;
  };
  // The version may be text or a number, since an unquoted 3.0 arrives as a number. A collection
  // is known by its schema address or, without one, by info beside an item list. The old
  // collection has info as well, but its schema and its requests list match neither.
  const Case cases[] = {
      {"OpenAPI 3", R"({"openapi": "3.1.0", "info": {"title": "T"}, "paths": {}})", 0, ""},
      {"OpenAPI as a number", R"({"openapi": 3.0, "info": {"title": "T"}})", 0, ""},
      {"Swagger", R"({"swagger": "2.0", "info": {"title": "T"}, "paths": {}})", 1, ""},
      {"collection by schema",
       R"({"info": {"name": "C", "schema": "https://schema.getpostman.com/json/collection/v2.0.0/collection.json"}})",
       2, ""},
      {"collection by shape", R"({"info": {"name": "C"}, "item": []})", 2, ""},
      {"backup", R"({"format": "velmora-backup", "version": 1})", 3, ""},
      {"OpenAPI 4", R"({"openapi": "4.0.0"})", -1,
       "This is OpenAPI 4.0.0; Velmora imports OpenAPI 3.x and Swagger 2.0."},
      {"Swagger 1.2", R"({"swagger": "1.2"})", -1, "This is Swagger 1.2; Velmora imports OpenAPI 3.x and Swagger 2.0."},
      {"newer backup", R"({"format": "velmora-backup", "version": 2})", -1,
       "This backup has the format version 2; this Velmora reads version 1."},
      {"environment file", R"({"name": "E", "values": []})", -1, "This file is not a format Velmora can import."},
      {"old collection", R"({"info": {"name": "C", "schema": "v1"}, "requests": []})", -1,
       "This file is not a format Velmora can import."},
      {"list", "[1, 2]", -1, "This file is not a format Velmora can import."},
      {"number", "5", -1, "This file is not a format Velmora can import."},
      {"null", "null", -1, "This file is not a format Velmora can import."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = import_data(Value::parse(c.json));
    if (c.want_format < 0) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.want_error);
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      // The numbers in the table follow the order of the FileFormat enumerators: OpenAPI 3,
      // Swagger 2, collection file, backup. Reordering the enum breaks these cases even when
      // recognition still works.
      EXPECT_EQ(static_cast<int>(result->format), c.want_format);
    }
  }
}

TEST(ImportsTest, CapsOnWhatOneImportMakes) {
  auto requests = [](int n) {
    Value items = Value::array();
    // The request is given as a plain string, the short form for a request that has only a URL,
    // which keeps the ten thousand items small.
    for (int i = 0; i < n; ++i) items.push_back({{"name", "r"}, {"request", "https://a.example"}});
    return Value{{"info", {{"name", "Many"}}}, {"item", items}};
  };
  // The cap is inclusive: exactly 10,000 items pass and one more is refused. The items are all
  // requests here, but folders count towards the same limit.
  EXPECT_TRUE(import_data(requests(10'000)).ok());
  EXPECT_EQ(import_data(requests(10'001)).error(),
            "The file holds more than 10,000 folders and requests; an import is limited to that.");

  Value responses = Value::array();
  // All the examples hang on a single request, so the cap on folders and requests is nowhere near
  // and only the cap on examples can refuse the file.
  for (int i = 0; i < 20'001; ++i) responses.push_back({{"name", "e"}});
  Value examples = {{"info", {{"name", "E"}}}, {"item", {{{"name", "r"}, {"request", "x"}, {"response", responses}}}}};
  EXPECT_EQ(import_data(examples).error(), "The file holds more than 20,000 examples; an import is limited to that.");
}

// Builds a bundle from details that are easily lost on the way through a file: a body text for a
// mode that is not chosen, an example without a status, a variable that is switched off, a secret,
// and environments of both scopes. The two flags of a variable are secret and then enabled.
Bundle sample_bundle() {
  Collection c;
  c.name = "Team API";
  c.description = "Docs.";
  c.auth = default_auth("bearer");
  (*c.auth)["bearer"]["token"] = "{{token}}";
  c.scripts = Scripts{"pre();", ""};
  Item folder;
  folder.kind = Item::Kind::Folder;
  folder.name = "Users";
  Item get;
  get.name = "List users";
  get.description = "All of them.";
  get.request = new_request("GET");
  get.request.url = "{{baseUrl}}/users?page=1";
  get.request.params = {{"page", "1", ""}};
  get.request.body.mode = "graphql";
  get.request.body.raw = "kept while another mode is chosen";
  get.examples = {{"OK", 200, "application/json", {{"X-Total", "2"}}, "[]"}, {"Unknown", std::nullopt, "", {}, ""}};
  // The folder takes a copy, so the same request can also stand at the top level below. That gives
  // the two requests in one folder that the import message counts.
  folder.children.push_back(get);
  c.items = {folder, get};
  Environment env{"Staging",
                  Environment::Scope::Environment,
                  {{"baseUrl", "https://staging.example", false, true, "Where"}, {"token", "s3cr3t", true, true, ""}}};
  Environment globals{"Globals", Environment::Scope::Globals, {{"region", "eu", false, false, ""}}};
  return Bundle{{c}, {env, globals}};
}

TEST(ImportsTest, BackupRoundTripLeavesSecretValuesOut) {
  Bundle bundle = sample_bundle();
  // The time is passed in rather than read from a clock, so writing the restored bundle again can
  // be compared with this backup as a whole.
  Value backup = write_backup(bundle, "Team Alpha", "2026-03-05T10:00:00Z");
  EXPECT_EQ(backup["format"], "velmora-backup");
  EXPECT_EQ(backup["workspace"].dump(), R"({"name":"Team Alpha"})");
  std::string text = backup.dump();
  // The search covers the whole text, so the secret may not turn up anywhere in it. The variable
  // itself stays, with its key and its secret type but an empty value.
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(backup["environments"][0]["variables"][1].dump(),
            R"({"key":"token","value":"","type":"secret","enabled":true,"description":""})");

  auto restored = import_data(Value::parse(text));
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored->format, FileFormat::Backup);
  Bundle want = bundle;
  // Blanking this one value in the copy states the only permitted loss. Comparing whole bundles
  // then shows that every other field came back unchanged, including the bearer token, which is a
  // placeholder and not a secret itself.
  want.environments[0].variables[1].value = "";
  EXPECT_EQ(restored->bundle, want);
  EXPECT_EQ(write_backup(restored->bundle, "Team Alpha", "2026-03-05T10:00:00Z"), backup);
  EXPECT_EQ(import_message(*restored), "Imported 1 collection with 2 requests in 1 folder, and 2 environments.");
}

TEST(ImportsTest, BackupReadingTrustsNoIdsAndMendsShapes) {
  // Each part breaks the expected shape in its own way. Values of the wrong type or outside the
  // known set fall back to a default, list entries that are not objects are dropped, and ids are
  // ignored, so one bad entry does not refuse the backup.
  auto restored = import_data(Value::parse(R"({
    "format": "velmora-backup", "version": 1, "id": 5, "workspace": {"id": 9, "name": "X"},
    "collections": [
      {"id": 3, "version": 8, "name": "", "items": [
        {"id": 4, "type": "request", "name": "R", "request": {"method": "trace", "url": 5, "body": {"mode": "nope"}},
         "examples": [{"id": 1, "name": "E", "status": "200"}]},
        "not an item",
        {"type": "folder", "name": "F", "items": [{"type": "request", "name": "Inner"}]}]},
      "not a collection"],
    "environments": [{"id": 2, "name": "Env", "variables": [{"key": "a", "value": 1}, {"value": "no key"}]}]
  })"));
  ASSERT_TRUE(restored.ok()) << restored.error();
  const Collection& c = restored->bundle.collections.at(0);
  EXPECT_EQ(c.name, "Restored collection");
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[0].request.method, "GET");
  EXPECT_EQ(c.items[0].request.url, "");
  EXPECT_EQ(c.items[0].request.body.mode, "none");
  EXPECT_EQ(c.items[0].examples[0].status, std::nullopt);
  EXPECT_EQ(c.items[1].children.at(0).request, new_request("GET"));
  // A number is accepted as the text "1" here, while the numeric URL above becomes empty. The
  // second variable has no key and is dropped.
  EXPECT_EQ(restored->bundle.environments.at(0).variables, (std::vector<Variable>{{"a", "1", false, true, ""}}));
  EXPECT_EQ(restored->bundle.collections.size(), 1u);
}

TEST(ImportsTest, CopiesLeavingTheWorkspaceHaveEveryAuthSecretBlanked) {
  Value auth = default_auth("bearer");
  // The defaults hold settings for every kind of authorisation, not only the chosen one. Filling
  // every string first means that a field found empty later must have been emptied by
  // blank_auth_secrets. Members that are not objects, such as the chosen type, are skipped.
  for (auto& [type, settings] : auth.items()) {
    if (!settings.is_object()) continue;
    for (auto& [name, value] : settings.items()) {
      if (value.is_string()) value = "set-" + type + "-" + name;
    }
  }
  auth["bearer"]["token"] = "{{token}}";
  // A value that is exactly one placeholder names a variable and is kept, as the bearer token is.
  // Two placeholders in a row do not count as one, so this password is blanked and heads the list
  // below.
  auth["basic"]["password"] = "{{a}}{{b}}";
  blank_auth_secrets(auth);
  EXPECT_EQ(auth["bearer"]["token"], "{{token}}");
  std::vector<std::string> blanked;
  for (auto& [type, settings] : auth.items()) {
    if (!settings.is_object()) continue;
    for (auto& [name, value] : settings.items()) {
      if (value == "") blanked.push_back(type + "." + name);
    }
  }
  // The list follows the member order of the default settings, so moving a type or a field there
  // changes this expectation too. User names and other plain settings are absent because they must
  // keep their values.
  EXPECT_EQ(blanked,
            (std::vector<std::string>{"basic.password", "apikey.value", "digest.password", "ntlm.password",
                                      "oauth1.consumerSecret", "oauth1.token", "oauth1.tokenSecret",
                                      "oauth2.accessToken", "oauth2.clientSecret", "oauth2.password", "awsv4.secretKey",
                                      "awsv4.sessionToken", "jwt.secret", "signature.secret"}));
}

TEST(ImportsTest, RealWorldFilesImportWhole) {
  VELMORA_SKIP_WITHOUT(testing::kImportFiles);
  struct Case {
    std::string_view file;
    FileFormat format;
    std::string_view name;
    std::size_t requests, folders, environments;
  };
  // An empty name means that the collection's name is not checked. The petstore files appear as
  // both YAML and JSON and must give the same counts either way.
  const Case cases[] = {
      {"paypal-checkout-flows.collection.json", FileFormat::CollectionFile, "PayPal Checkout Flows", 43, 13, 1},
      {"realworld-conduit.collection.json", FileFormat::CollectionFile, "Conduit", 32, 5, 0},
      {"wise-cards-api.collection.json", FileFormat::CollectionFile, "Wise Cards API", 42, 11, 0},
      {"commercetools-platform-insights.collection.json", FileFormat::CollectionFile, "", 9, 6, 0},
      {"contentstack-graphql.collection.json", FileFormat::CollectionFile, "", 69, 4, 0},
      {"oai-v3.0-petstore-expanded.yaml", FileFormat::OpenApi3, "Swagger Petstore", 4, 0, 1},
      {"oai-v3.0-petstore-expanded.json", FileFormat::OpenApi3, "Swagger Petstore", 4, 0, 1},
      {"oai-v2.0-petstore.json", FileFormat::Swagger2, "Swagger Petstore", 3, 1, 1},
      {"oai-v2.0-petstore.yaml", FileFormat::Swagger2, "Swagger Petstore", 3, 1, 1},
      {"oai-v2.0-uber.json", FileFormat::Swagger2, "Uber API", 5, 3, 1},
      {"oai-v3.0-uspto.yaml", FileFormat::OpenApi3, "USPTO Data Set API", 3, 2, 1},
      {"oai-v3.0-api-with-examples.yaml", FileFormat::OpenApi3, "Simple API overview", 2, 0, 1},
      {"realworld-conduit-openapi.yml", FileFormat::OpenApi3, "RealWorld Conduit API", 19, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = fixture(c.file);
    // JSON files skip the document parser and go in as parsed data, while the YAML files take the
    // full path through import_text.
    auto result = c.file.ends_with(".json") ? import_data(Value::parse(text)) : import_text(text);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->format, c.format);
    ASSERT_EQ(result->bundle.collections.size(), 1u);
    const Collection& collection = result->bundle.collections[0];
    if (!c.name.empty()) {
      EXPECT_EQ(collection.name, c.name);
    }
    std::size_t requests = 0, folders = 0;
    // Counts nested items with a list of pending pointers instead of recursion. The pointers stay
    // valid because the collection is not changed during the walk, and the order of visits does
    // not matter for a count.
    std::vector<const Item*> pending;
    for (const Item& item : collection.items) pending.push_back(&item);
    while (!pending.empty()) {
      const Item* item = pending.back();
      pending.pop_back();
      if (item->kind == Item::Kind::Folder) {
        ++folders;
        for (const Item& child : item->children) pending.push_back(&child);
      } else {
        ++requests;
      }
    }
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(folders, c.folders);
    EXPECT_EQ(result->bundle.environments.size(), c.environments);
    // The 2.1 file written from it reads back to the same file.
    Value written = write_collection_file(collection, "id");
    Reading reading;
    Bundle again = read_collection_file(written, reading);
    ASSERT_TRUE(reading.ok()) << reading.refusal();
    EXPECT_EQ(write_collection_file(again.collections[0], "id"), written);
  }
}

TEST(ImportsTest, RealWorldDetailsSurvive) {
  VELMORA_SKIP_WITHOUT(testing::kImportFiles);
  auto paypal = import_data(Value::parse(fixture("paypal-checkout-flows.collection.json")));
  ASSERT_TRUE(paypal.ok());
  const Collection& c = paypal->bundle.collections[0];
  ASSERT_TRUE(c.auth);
  EXPECT_EQ((*c.auth)["type"], "bearer");
  // A collection file can bring an environment along with the collection, and its variables are
  // counted here.
  EXPECT_EQ(paypal->bundle.environments[0].variables.size(), 13u);

  auto petstore = import_text(fixture("oai-v3.0-petstore-expanded.yaml"));
  ASSERT_TRUE(petstore.ok());
  const Collection& pets = petstore->bundle.collections[0];
  EXPECT_EQ(pets.items[0].name, "findPets");
  EXPECT_EQ(pets.items[0].request.url, "{{baseUrl}}/pets");
  // The request holds only the baseUrl placeholder, and the server's address is the value of the
  // environment's first variable.
  EXPECT_EQ(petstore->bundle.environments[0].variables[0].value, "https://petstore.swagger.io/v2");
  EXPECT_EQ(pets.items[1].request.body.raw, "{\n  \"name\": \"string\",\n  \"tag\": \"string\"\n}");
}

}  // namespace
}  // namespace velmora::backend::formats
