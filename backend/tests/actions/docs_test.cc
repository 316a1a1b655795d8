// Documentation and publishing through the real server: what the public link shows
// of a collection full of secrets (and what a fork by its token would copy), who may
// read, publish and unpublish, that an unpublished link stays dead, and the limits
// on public reads.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>

#include "db/database.h"
#include "publishing/published_copy.h"
#include "security/secret_box.h"
#include "security/secret_file.h"
#include "security/tokens.h"
#include "support/backend_process.h"
#include "support/collection_helpers.h"

namespace velmora::backend::testing {
namespace {

// Every planted secret starts with "s-", so one search finds any that leaks.
nlohmann::json secret_auth(const std::string& type) {
  // The settings of ten auth types are kept side by side, whichever one is chosen, so a redaction
  // that looked only at the chosen type would leave nine sets of secrets behind. Harmless values,
  // such as the username, must not contain "s-" anywhere, or the search would count them as leaks.
  auto auth = nlohmann::json::parse(R"json({
    "bearer": {"token": "s-bearer"},
    "basic": {"username": "ada", "password": "s-basic"},
    "apikey": {"key": "X-Key", "value": "s-apikey", "in": "header"},
    "digest": {"username": "ada", "password": "s-digest"},
    "ntlm": {"username": "ada", "password": "s-ntlm", "domain": "CORP"},
    "oauth1": {"consumerKey": "ck", "consumerSecret": "s-o1c", "token": "s-o1t", "tokenSecret": "s-o1ts"},
    "oauth2": {"accessToken": "s-o2a", "grantType": "client_credentials", "clientId": "cid",
               "accessTokenUrl": "https://auth.example.com/token", "clientSecret": "s-o2c", "password": "s-o2p"},
    "awsv4": {"accessKey": "AKIA", "secretKey": "s-aws", "region": "eu-west-1", "sessionToken": "s-awss"},
    "jwt": {"algorithm": "HS256", "secret": "s-jwt"},
    "signature": {"algorithm": "hmac-sha256", "secret": "s-sig", "outputs": []}
  })json");
  // The type may be a word with no settings block of its own, such as "inherit".
  auth["type"] = type;
  return auth;
}

// Type "default" makes an ordinary variable and "secret" one whose value must never reach the
// public page.
nlohmann::json variable(const std::string& key, const std::string& value, const std::string& type = "default") {
  return {{"key", key}, {"value", value}, {"type", type}, {"enabled", true}, {"description", ""}};
}

// The tests fill one collection as its owner, publish it and look at the result from three sides:
// the public link, the docs that members read, and the copy made by the publishing code when it is
// called directly on the server's database. The public page and the copy must hide the same
// secrets, while members still see their own collection as it was stored.
class DocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = server.make_user("Olga", "olga@example.com");
    team = make_team(server, owner, "Team");
    collection = new_collection(server, owner, team, "Shop");
  }

  Reply post(const std::string& action, const nlohmann::json& body, const TestUser& who) const {
    return server.post(action, body, who.token);
  }

  // Publishes the collection, or updates it if it is already published, and reads the token with a
  // second call. A null environment means Globals only. The result is empty when nothing is
  // published. EXPECT is used because ASSERT works only in functions that return nothing.
  std::string publish(std::int64_t id, nlohmann::json environment_id = nullptr) const {
    auto reply = post("docs_publish", {{"collection_id", id}, {"environment_id", environment_id}}, owner);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    auto data = post("docs_data", {{"collection_id", id}}, owner).body["data"];
    return data["published"].is_object() ? data["published"]["token"].get<std::string>() : "";
  }

  Reply read_public(const std::string& token) const { return server.post("docs_public", {{"token", token}}); }

  // Replaces the variables of the team's globals.
  void set_globals(const nlohmann::json& variables) const {
    // The globals are stored like an environment, under an id that the list gives as globals_id.
    // The save is forced because no version was loaded first.
    auto globals = post("environment_list", {{"workspace_id", team}}, owner).body["data"]["globals_id"];
    auto reply = post("environment_store", {{"id", globals}, {"variables", variables}, {"force", true}}, owner);
    EXPECT_EQ(reply.status, 200) << reply.raw;
  }

  // A new environment of the team with these variables; its id.
  std::int64_t new_environment(const std::string& name, const nlohmann::json& variables) const {
    auto reply = post("environment_store", {{"workspace_id", team}, {"name", name}, {"variables", variables}}, owner);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body["data"].value("id", std::int64_t{0});
  }

  // What a fork or pull by the link copies, read from the server's database as they read it;
  // nullopt when the server's key or the publication cannot be read.
  std::optional<PublishedCollection> copied_by_link(const std::string& token) const {
    // What the server sealed opens only with its own key, so the key is read from the server's
    // data directory instead of being made up here.
    auto key = read_secret_file(server.data_dir() + "/secrets-key");
    if (!key) return std::nullopt;
    auto box = SecretBox::from_hex(*key);
    if (!box) return std::nullopt;
    // Declared before the connection so that it is destroyed after it, since locals go in reverse
    // order. It is local to this call, so it does not hold back the server, which has the same
    // database open in its own process.
    std::mutex lock;
    Connection db(server.database_path(), lock);
    auto copy = published_collection(db, *box, token);
    if (!copy) return std::nullopt;
    return std::move(*copy);
  }

  BackendProcess server;
  TestUser owner;
  std::int64_t team = 0;
  std::int64_t collection = 0;
};

TEST_F(DocsTest, ThePublicLinkShowsNoSecretOfAnyKind) {
  // The collection and a request keep every auth type's settings; the chosen types
  // differ from the ones whose secrets are planted, which must go as well.
  ASSERT_EQ(post("collection_store",
                 {{"id", collection},
                  {"description", "# Shop\nThe shop's API."},
                  {"auth", secret_auth("bearer")},
                  {"scripts", {{"pre", "pm.environment.set('k', 's-collection-script')"}}},
                  {"force", true}},
                 owner)
                .status,
            200);
  auto folder = new_item(server, owner, collection, 0, "folder", "Orders");
  // The type is "inherit", yet the request holds a full set of auth secrets. Among the headers,
  // "cookie" is in lower case to show that names are matched in any case, X-API-Key and
  // X-Refresh-Token are credentials by custom only, and Accept is the harmless one that must
  // survive.
  auto item = post("collection_item_store",
                   {{"collection_id", collection},
                    {"parent_id", folder},
                    {"type", "request"},
                    {"name", "Create order"},
                    {"request",
                     {{"method", "POST"},
                      {"url", "{{baseUrl}}/orders"},
                      {"headers",
                       {{{"key", "Authorization"}, {"value", "Bearer s-h-auth"}, {"enabled", true}},
                        {{"key", "Proxy-Authorization"}, {"value", "Basic s-h-proxy"}, {"enabled", true}},
                        {{"key", "cookie"}, {"value", "sid=s-h-cookie"}, {"enabled", true}},
                        {{"key", "X-API-Key"}, {"value", "s-h-apikey"}, {"enabled", true}},
                        {{"key", "X-Refresh-Token"}, {"value", "s-h-token"}, {"enabled", true}},
                        {{"key", "Accept"}, {"value", "application/json"}, {"enabled", true}}}},
                      {"auth", secret_auth("inherit")},
                      {"body", {{"mode", "raw"}, {"raw", "{\"qty\": 2}"}, {"language", "json"}}},
                      {"scripts", {{"pre", "s-request-script"}, {"test", "s-request-test"}}}}}},
                   owner);
  ASSERT_EQ(item.status, 200) << item.raw;
  std::int64_t request = item.body["data"]["id"];
  // The three headers stand for three outcomes: Set-Cookie is dropped, Authorization keeps its
  // name but loses its value, and Location stays whole.
  ASSERT_EQ(post("example_store",
                 {{"item_id", request},
                  {"name", "Created"},
                  {"status", 201},
                  {"content_type", "application/json"},
                  {"headers",
                   {{{"key", "Set-Cookie"}, {"value", "sid=s-e-setcookie"}},
                    {{"key", "Authorization"}, {"value", "s-e-auth"}},
                    {{"key", "Location"}, {"value", "/orders/7"}}}},
                  {"body", "{\"id\": 7}"}},
                 owner)
                .status,
            200);
  // Globals and an environment, each with a secret; the owner's own current value too.
  set_globals({variable("region", "eu"), variable("masterKey", "s-global-secret", "secret")});
  // The variable region is "eu" in the globals and "us" here, so the published variables show
  // which of the two wins.
  auto prod_id =
      new_environment("Production", {variable("baseUrl", "https://shop.example.com"),
                                     variable("apiKey", "s-env-secret", "secret"), variable("region", "us")});
  // A current value belongs to one user and stands beside the shared initial value of the same
  // variable. "s-current" must therefore appear neither on the public page nor in the docs for
  // members.
  ASSERT_EQ(post("environment_current_store", {{"id", prod_id}, {"values", {{"baseUrl", "s-current"}}}}, owner).status,
            200);

  auto token = publish(collection, prod_id);
  auto page = read_public(token);
  ASSERT_EQ(page.status, 200) << page.raw;
  // Searching the raw reply covers every field, including those this test does not name.
  EXPECT_EQ(page.raw.find("s-"), std::string::npos) << page.raw;
  EXPECT_EQ(page.raw.find("Set-Cookie"), std::string::npos);
  EXPECT_EQ(page.raw.find("\"scripts\""), std::string::npos);

  const auto& docs = page.body["data"];
  // Members get a published block with the token in it; the public reply leaves the block out.
  EXPECT_FALSE(docs.contains("published"));
  EXPECT_EQ(docs["workspace"], "Team");
  EXPECT_EQ(docs["collection"]["name"], "Shop");
  EXPECT_EQ(docs["collection"]["description"], "# Shop\nThe shop's API.");
  // The time comes from the server's clock, so only its shape can be checked.
  EXPECT_TRUE(std::regex_match(docs["collection"]["updated_at"].get<std::string>(),
                               std::regex(R"(\d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2} UTC)")));
  // Shared initial values only, the environment over the globals, no secret variable.
  EXPECT_EQ(docs["variables"], nlohmann::json::parse(R"([{"key":"region","value":"us"},
                                                          {"key":"baseUrl","value":"https://shop.example.com"}])"));
  // The items come as a flat list, the folder first; the request names its folder through
  // parent_id.
  ASSERT_EQ(docs["items"].size(), 2u);
  EXPECT_EQ(docs["items"][0]["type"], "folder");
  const auto& shown = docs["items"][1];
  EXPECT_EQ(shown["parent_id"], folder);
  EXPECT_EQ(shown["request"]["auth"]["type"], "inherit");
  // Redaction works field by field: the username and the token URL stay, although neither type is
  // the chosen one and the secrets beside them are gone.
  EXPECT_EQ(shown["request"]["auth"]["basic"]["username"], "ada");
  EXPECT_EQ(shown["request"]["auth"]["oauth2"]["accessTokenUrl"], "https://auth.example.com/token");
  // Credential headers keep their names, so readers still see what is sent.
  std::vector<std::string> names;
  for (const auto& h : shown["request"]["headers"]) names.push_back(h["key"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Authorization", "Proxy-Authorization", "cookie", "X-API-Key",
                                             "X-Refresh-Token", "Accept"}));
  // Accept was the sixth header sent, so index 5 also confirms that the order is kept.
  EXPECT_EQ(shown["request"]["headers"][5]["value"], "application/json");
  EXPECT_EQ(shown["examples"][0]["headers"],
            nlohmann::json::parse(R"([{"key":"Authorization","value":""},{"key":"Location","value":"/orders/7"}])"));

  // Members read every value of their own collection but never a secret variable or a script.
  auto members = post("docs_data", {{"collection_id", collection}}, owner);
  ASSERT_EQ(members.status, 200);
  // The stored record still has its secrets; they are taken out only of what the link shows.
  EXPECT_EQ(members.body["data"]["items"][1]["request"]["auth"]["bearer"]["token"], "s-bearer");
  EXPECT_EQ(members.raw.find("s-env-secret"), std::string::npos);
  EXPECT_EQ(members.raw.find("s-current"), std::string::npos);
  EXPECT_EQ(members.raw.find("\"scripts\""), std::string::npos);
  // This matches "s-collection-script" and "s-request-script", so a script is found even if it
  // were sent under another key.
  EXPECT_EQ(members.raw.find("-script"), std::string::npos);
  EXPECT_EQ(members.body["data"]["published"]["environment_id"], prod_id);

  // A fork by the token copies the same redacted tree.
  auto copy = copied_by_link(token);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->publication.collection_id, collection);
  EXPECT_FALSE(copy->tree.collection.scripts);
  // The copied auth, requests and example headers are joined into one string, so the same search
  // for "s-" can run over the whole tree.
  std::string all = copy->tree.collection.auth.value_or("");
  // A std::function, because the lambda calls itself for the children and so needs a name it can
  // capture.
  std::function<void(const std::vector<store::TreeItem>&)> gather = [&](const auto& items) {
    for (const auto& i : items) {
      all += i.detail.request.value_or("");
      for (const auto& e : i.examples) all += e.headers;
      gather(i.children);
    }
  };
  gather(copy->tree.items);
  EXPECT_NE(all.find("{{baseUrl}}/orders"), std::string::npos);  // the request itself is copied
  // The searches for text that must be there matter as much as the others: the two checks below
  // would also pass on an empty string.
  EXPECT_NE(all.find("application/json"), std::string::npos);
  EXPECT_EQ(all.find("s-"), std::string::npos) << all;
  EXPECT_EQ(all.find("scripts"), std::string::npos);
  // Another token, one character off (never the token itself, whatever its first character).
  EXPECT_FALSE(copied_by_link((token[0] == '0' ? "1" : "0") + token.substr(1)));
}

// Lower-cased, to find a value in any letter case.
std::string folded(std::string text) {
  // std::tolower is undefined for negative values, and the bytes of the mask character are
  // negative where char is signed; the step through unsigned char prevents that.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(DocsTest, SecretValuesAreMaskedWhereverThePublicCopyHoldsThem) {
  // Vic may only read the team's collections, but a current value he sets for himself can be a
  // secret too and must be masked like the owner's.
  auto vic = server.make_user("Vic", "vic@example.com");
  add_member(server, owner, team, vic, "viewer");
  // Secret values of every kind of source: the globals, the published environment, an
  // environment the page does not show, and members' own current values of secret
  // variables (the owner's and a viewer's); beside them a secret too short to mask inside
  // words, one that overlaps another, and an empty one.
  set_globals({variable("masterKey", "Glob-Secret-1", "secret"), variable("tail", "123-tail-x", "secret"),
               variable("pin", "ab", "secret"), variable("blank", "", "secret"), variable("plain", "eu")});
  // The variable callback is an ordinary one whose value contains the secret apiKey. It must stay
  // on the page with only that part masked.
  auto prod_id = new_environment("Production", {variable("apiKey", "sekret-123", "secret"),
                                                variable("callback", "https://hooks.example.com/?key=sekret-123")});
  // This environment is not the one published. Its secret variable token has an empty shared value
  // and gets a real one only as the owner's current value, while note is ordinary, so neither of
  // its values is masked.
  auto staging_id = new_environment("Staging", {variable("stagingKey", "staging-key-77", "secret"),
                                                variable("token", "", "secret"), variable("note", "not-secret-note")});
  ASSERT_EQ(post("environment_current_store",
                 {{"id", staging_id}, {"values", {{"token", "cur-token-456"}, {"note", "own-note-1"}}}}, owner)
                .status,
            200);
  // The viewer stores a current value of his own, which replaces nothing for the others: the
  // shared value "sekret-123" still has to be masked as well.
  ASSERT_EQ(post("environment_current_store", {{"id", prod_id}, {"values", {{"apiKey", "vic-own-key-9"}}}}, vic).status,
            200);

  // Only the token in use is replaced, by one without the "s-" prefix. The same text is typed into
  // an example below, where it can be found only by its value.
  auto bearer = secret_auth("bearer");
  bearer["bearer"]["token"] = "lit-bearer-tok";
  ASSERT_EQ(
      post("collection_store",
           {{"id", collection}, {"description", "Call it with SEKRET-123."}, {"auth", bearer}, {"force", true}}, owner)
          .status,
      200);
  // The same secret stands in the description, the URL and a header, in more than one letter case.
  // X-Echo is not a credential header, so its value is masked for what it holds and not for its
  // name.
  auto item = post("collection_item_store",
                   {{"collection_id", collection},
                    {"parent_id", nullptr},
                    {"type", "request"},
                    {"name", "Create order"},
                    {"description", "Sends sekret-123 and cur-token-456."},
                    {"request",
                     {{"method", "POST"},
                      {"url", "https://api.example.com/v1/orders?key=Sekret-123&pin=ab"},
                      {"headers", {{{"key", "X-Echo"}, {"value", "sekret-123"}, {"enabled", true}}}},
                      {"auth", {{"type", "inherit"}}},
                      {"body", {{"mode", "raw"}, {"raw", "{\"key\": \"staging-key-77\"}"}, {"language", "json"}}}}}},
                   owner);
  ASSERT_EQ(item.status, 200) << item.raw;
  std::int64_t request = item.body["data"]["id"];

  struct Case {
    std::string name, body, want;
  };
  // The mask is six bullets whatever the length of the value. In "sekret-123-tail-x." the secrets
  // "sekret-123" and "123-tail-x" share the digits, and the two become one mask before the full
  // stop; masking them one after the other could leave "-tail-x" behind. The short secret "ab" is
  // masked only where it stands as a word, so "cab" and "abc" stay.
  const Case cases[] = {
      {"echoed in a body", R"({"headers":{"X-Api-Key":"sekret-123"}})", R"({"headers":{"X-Api-Key":"••••••"}})"},
      {"in another letter case", "X-API-KEY: SEKRET-123", "X-API-KEY: ••••••"},
      {"a global", "key=glob-secret-1;", "key=••••••;"},
      {"of an environment the page does not show", "staging-key-77!", "••••••!"},
      {"the owner's current value", "token cur-token-456", "token ••••••"},
      {"a viewer's current value", "vic-own-key-9", "••••••"},
      {"an auth token typed in clear", "Authorization: Bearer lit-bearer-tok", "Authorization: Bearer ••••••"},
      {"two that overlap", "sekret-123-tail-x.", "••••••."},
      {"a short one, as a word only", "pin ab, cab, abc", "pin ••••••, cab, abc"},
      {"current values of other variables", "not-secret-note own-note-1", "not-secret-note own-note-1"},
      {"nothing secret", R"({"id": 7})", R"({"id": 7})"},
  };
  // One example is stored per case, in table order, because the checks below pair examples and
  // cases by index.
  for (const auto& c : cases) {
    ASSERT_EQ(post("example_store",
                   {{"item_id", request},
                    {"name", c.name},
                    {"status", 200},
                    {"content_type", "text/plain"},
                    {"headers", {{{"key", "X-Echo"}, {"value", "Sekret-123"}}}},
                    {"body", c.body}},
                   owner)
                  .status,
              200);
  }

  auto token = publish(collection, prod_id);
  auto page = read_public(token);
  ASSERT_EQ(page.status, 200) << page.raw;
  // The values are in lower case because the page is folded before the search. The short "ab" is
  // missing from the list, since it has to survive inside "cab" and "abc".
  for (const char* secret : {"sekret-123", "glob-secret-1", "123-tail-x", "staging-key-77", "cur-token-456",
                             "vic-own-key-9", "lit-bearer-tok"}) {
    EXPECT_EQ(folded(page.raw).find(secret), std::string::npos) << secret;
  }
  const auto& docs = page.body["data"];
  EXPECT_EQ(docs["collection"]["description"], "Call it with ••••••.");
  // Secret variables are left out altogether, name included, instead of being masked. Of the
  // globals only plain remains, followed by callback from the published environment.
  EXPECT_EQ(docs["variables"], nlohmann::json::parse(R"([{"key":"plain","value":"eu"},
                                                          {"key":"callback","value":"https://hooks.example.com/?key=••••••"}])"));
  ASSERT_EQ(docs["items"].size(), 1u);
  const auto& shown = docs["items"][0];
  EXPECT_EQ(shown["description"], "Sends •••••• and ••••••.");
  // The short secret is masked here because the equals sign before it and the end of the text
  // after it make it a word of its own.
  EXPECT_EQ(shown["request"]["url"], "https://api.example.com/v1/orders?key=••••••&pin=••••••");
  EXPECT_EQ(shown["request"]["headers"][0]["value"], "••••••");
  EXPECT_EQ(shown["request"]["body"]["raw"], "{\"key\": \"••••••\"}");
  // The loop indexes the examples by case, so a wrong count must stop the test first.
  ASSERT_EQ(shown["examples"].size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(shown["examples"][i]["body"], cases[i].want);
    EXPECT_EQ(shown["examples"][i]["headers"], nlohmann::json::parse(R"([{"key":"X-Echo","value":"••••••"}])"));
  }

  // A fork by the token copies the same masked tree.
  auto copy = copied_by_link(token);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->tree.items.size(), 1u);
  const auto& copied = copy->tree.items[0];
  EXPECT_EQ(copied.detail.description, "Sends •••••• and ••••••.");
  EXPECT_EQ(folded(copied.detail.request.value_or("")).find("sekret-123"), std::string::npos);
  ASSERT_EQ(copied.examples.size(), std::size(cases));
  EXPECT_EQ(copied.examples[0].body, cases[0].want);
  // The copy holds the headers as JSON text, so they are compared as a string, in the compact form
  // without spaces.
  EXPECT_EQ(copied.examples[0].headers, R"([{"key":"X-Echo","value":"••••••"}])");

  // Members read their own collection as it is.
  auto members = post("docs_data", {{"collection_id", collection}}, owner);
  ASSERT_EQ(members.status, 200);
  // The first case still holds "sekret-123" in clear, which shows that masking changes the
  // published copy and not the stored example.
  EXPECT_EQ(members.body["data"]["items"][0]["examples"][0]["body"], cases[0].body);
}

TEST_F(DocsTest, WhoMayReadPublishAndUnpublish) {
  // The order fixes the index into people and into the expected statuses. The caller without a
  // token has an entry here too, a default TestUser, so the loop needs no special case for it.
  enum Caller { Owner, Admin, Editor, Viewer, Outsider, NoToken };
  std::vector<TestUser> people = {owner,
                                  server.make_user("Adam", "adam@example.com"),
                                  server.make_user("Edna", "edna@example.com"),
                                  server.make_user("Vic", "vic@example.com"),
                                  server.make_user("Xena", "xena@example.com"),
                                  TestUser{}};
  add_member(server, owner, team, people[Admin], "admin");
  add_member(server, owner, team, people[Editor], "editor");
  add_member(server, owner, team, people[Viewer], "viewer");
  struct Case {
    std::string action;
    int expected[6];
  };
  const Case cases[] = {
      //                   owner admin editor viewer outsider no token
      {"docs_data", {200, 200, 200, 200, 404, 401}},
      {"docs_publish", {200, 200, 200, 403, 404, 401}},
      {"docs_unpublish", {200, 200, 200, 403, 404, 401}},
  };
  for (const auto& c : cases) {
    for (int who = Owner; who <= NoToken; ++who) {
      SCOPED_TRACE(c.action + " by caller " + std::to_string(who));
      // Each call gets its own collection, so one caller's publishing or unpublishing cannot
      // decide the answer the next one gets.
      auto id = new_collection(server, owner, team, "Docs " + c.action + std::to_string(who));
      // Without a publication even the owner would get 404, and the table could not tell the roles
      // apart.
      if (c.action == "docs_unpublish") publish(id);
      // The count together with the digests shows a publication that was added, removed or given
      // another token. group_concat gives null on an empty table, which would make the whole text
      // null without coalesce.
      auto before = *server.sql("SELECT count(*) || ':' || coalesce(group_concat(token_digest), '') FROM publications");
      // One body serves all three actions; environment_id matters only to publishing.
      auto reply = server.post(c.action, {{"collection_id", id}, {"environment_id", nullptr}}, people[who].token);
      EXPECT_EQ(reply.status, c.expected[who]) << reply.raw;
      if (reply.status == 200 && c.action != "docs_data") {
        EXPECT_FALSE(reply.body.value("message", "").empty());  // the page shows it with no fallback
      }
      if (reply.status != 200) {
        EXPECT_FALSE(reply.body.value("message", "").empty());
        EXPECT_EQ(*server.sql("SELECT count(*) || ':' || coalesce(group_concat(token_digest), '') FROM publications"),
                  before);
      }
    }
  }
  // Anyone, signed in or not, reads a live link.
  auto token = publish(collection);
  for (int who = Owner; who <= NoToken; ++who) {
    EXPECT_EQ(server.post("docs_public", {{"token", token}}, people[who].token).status, 200) << who;
  }
}

TEST_F(DocsTest, AnUnpublishedLinkStaysDeadAndPublishingAgainGivesANewOne) {
  auto first = publish(collection);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}")));  // 256 random bits
  // Only the digest is looked up; the token itself is kept sealed, never in clear.
  EXPECT_EQ(*server.sql("SELECT token_digest FROM publications"), token_digest(first));
  EXPECT_EQ(*server.sql("SELECT count(*) FROM publications WHERE token_sealed LIKE '%" + first + "%'"), "0");
  // Updating keeps the link and moves it to another environment.
  auto env = post("environment_store",
                  {{"workspace_id", team}, {"name", "Dev"}, {"variables", nlohmann::json::array()}}, owner);
  // Publishing again while the docs are live returns the same token, so links already handed out
  // keep working.
  EXPECT_EQ(publish(collection, env.body["data"]["id"]), first);

  auto off = post("docs_unpublish", {{"collection_id", collection}}, owner);
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(off.body["message"], "Unpublished. The public link no longer works.");
  auto dead = read_public(first);
  EXPECT_EQ(dead.status, 404);
  EXPECT_EQ(dead.body["message"], "These docs are not published, or the link has changed.");
  // Members can still read the docs; only the published block turns to null.
  EXPECT_TRUE(post("docs_data", {{"collection_id", collection}}, owner).body["data"]["published"].is_null());
  auto again = post("docs_unpublish", {{"collection_id", collection}}, owner);
  // Unpublishing twice is reported as an error, not passed over as already done.
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body["message"], "These docs are not published.");

  auto second = publish(collection);
  EXPECT_NE(second, first);
  // Both links are read, because publishing again must not bring the first one back to life.
  EXPECT_EQ(read_public(first).status, 404);
  EXPECT_EQ(read_public(second).status, 200);
  // Deleting the collection ends its link too.
  ASSERT_EQ(post("collection_delete", {{"id", collection}}, owner).status, 200);
  // No unpublish call comes before this; deleting the collection is enough.
  EXPECT_EQ(read_public(second).status, 404);
}

TEST_F(DocsTest, PublishingRefusesAnEnvironmentOfAnotherWorkspaceOrTheGlobals) {
  auto stranger = server.make_user("Xena", "xena@example.com");
  auto own = make_team(server, stranger, "Own");
  // This environment really exists, and so do the globals below, so those two refusals depend on
  // where the id belongs and not on a failed lookup alone.
  auto foreign = post("environment_store", {{"workspace_id", own}, {"name", "Theirs"}}, stranger).body["data"]["id"];
  auto globals = post("environment_list", {{"workspace_id", team}}, owner).body["data"]["globals_id"];
  struct Case {
    std::string name;
    nlohmann::json environment_id;
  };
  const Case cases[] = {{"another workspace's", foreign}, {"the globals", globals}, {"unknown", 999999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = post("docs_publish", {{"collection_id", collection}, {"environment_id", c.environment_id}}, owner);
    // All three cases get the same message, so the answer does not reveal that an id belongs to
    // someone else's workspace.
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.body["errors"]["environment_id"][0], "Choose an environment of this workspace, or Globals only.");
    // A refused environment must not fall back to publishing with the globals only.
    EXPECT_EQ(*server.sql("SELECT count(*) FROM publications"), "0");
  }
  auto bad = server.post("docs_public", {{"token", ""}});
  // An empty token is refused as a bad field with 422, whereas a token that names nothing gets
  // 404.
  EXPECT_EQ(bad.status, 422);
}

TEST_F(DocsTest, AReaderCountsOnceAndGuessedLinksAreRefused) {
  auto token = publish(collection);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(read_public(token).status, 200);
  // Three reads from one address make one view, and the members' own calls to docs_data add none.
  EXPECT_EQ(post("docs_data", {{"collection_id", collection}}, owner).body["data"]["published"]["views"], 1);

  // After 20 links that name nothing, the address is refused every read for a while.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(read_public(token_digest(std::to_string(i))).status, 404) << i;
  // The real token is used, so the refusal depends on the address and not on the link. The three
  // good reads above did not count towards the limit: otherwise the guesses would have been
  // refused before the twentieth.
  auto refused = read_public(token);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body["message"], "Too many attempts. Please wait a minute and try again.");
}

TEST(DocsLimitTest, ReadsPerAddressAreCapped) {
  // This test does not use the fixture, because it has to start the server with a flag of its own.
  // A cap of 3 keeps the number of calls small.
  BackendProcess server({"--docs-reads-per-minute", "3"});
  // These reads find nothing but still count. Three misses are far fewer than the 20 guesses the
  // test above needed, so the 429 that follows comes from the cap on reads.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.post("docs_public", {{"token", "x" + std::to_string(i)}}).status, 404);
  EXPECT_EQ(server.post("docs_public", {{"token", "x"}}).status, 429);
}

}  // namespace
}  // namespace velmora::backend::testing
