// What published documentation hides: every secret field of every authorisation
// settings object, credential headers in requests and examples, scripts, and every
// variable value but shared initial values of non-secret variables.
#include <gtest/gtest.h>

#include "publishing/docs_record.h"
#include "publishing/redaction.h"

namespace velmora::backend {
namespace {

// A request as the client stores it, with a secret in every field that holds one.
nlohmann::json full_request() {
  // The raw string needs its json delimiter because the pre script contains a closing bracket
  // followed by a double quote, which would end a plain raw string there. All ten settings objects
  // are filled although type names only bearer, so a redaction that looked at the chosen type
  // alone would leave nine of them readable.
  return nlohmann::json::parse(R"json({
    "method": "POST", "url": "https://api.example.com/v1/things?limit=5",
    "params": [{"key": "limit", "value": "5", "description": "", "enabled": true}],
    "headers": [
      {"key": "Authorization", "value": "Bearer s-auth", "description": "", "enabled": true},
      {"key": "proxy-authorization", "value": "Basic s-proxy", "description": "", "enabled": true},
      {"key": "Cookie", "value": "sid=s-cookie", "description": "", "enabled": true},
      {"key": "X-API-Key", "value": "s-xapikey", "description": "", "enabled": true},
      {"key": "Stripe-Api_Key", "value": "s-underscore", "description": "", "enabled": false},
      {"key": "X-Apikey", "value": "s-apikey", "description": "", "enabled": true},
      {"key": "X-Auth-Token", "value": "s-token", "description": "", "enabled": true},
      {"key": "Accept", "value": "application/json", "description": "kept", "enabled": true}
    ],
    "auth": {
      "type": "bearer",
      "bearer": {"token": "s-bearer"},
      "basic": {"username": "ada", "password": "s-basic"},
      "apikey": {"key": "X-Key", "value": "s-apikey-auth", "in": "header"},
      "digest": {"username": "ada", "password": "s-digest"},
      "ntlm": {"username": "ada", "password": "s-ntlm", "domain": "CORP"},
      "oauth1": {"consumerKey": "ck", "consumerSecret": "s-o1-consumer", "token": "s-o1-token",
                 "tokenSecret": "s-o1-token-secret", "signatureMethod": "HMAC-SHA1"},
      "oauth2": {"accessToken": "s-o2-access", "grantType": "client_credentials",
                 "accessTokenUrl": "https://auth.example.com/token", "clientId": "cid",
                 "clientSecret": "s-o2-client", "username": "ada", "password": "s-o2-password"},
      "awsv4": {"accessKey": "AKIA", "secretKey": "s-aws-secret", "region": "eu-west-1",
                "sessionToken": "s-aws-session"},
      "jwt": {"algorithm": "HS256", "secret": "s-jwt", "payload": "{}"},
      "signature": {"algorithm": "hmac-sha256", "secret": "s-signature", "outputs": []}
    },
    "body": {"mode": "raw", "raw": "{\"a\": 1}", "language": "json"},
    "scripts": {"pre": "pm.environment.set('t', 's-script')", "test": "s-script-test"}
  })json");
}

TEST(RedactionTest, EverySecretOfEveryAuthTypeAndEveryCredentialHeaderIsBlanked) {
  auto request = full_request();
  redact_request(request);
  // Searching the dumped text also reaches places that the field list below does not name. The
  // marker is matched together with the quote before it, so it finds values that begin with s-,
  // not the same letters in the middle of a value.
  std::string text = request.dump();
  // Every planted secret starts with "s-"; none survives.
  EXPECT_EQ(text.find("\"s-"), std::string::npos) << text;
  // The pre script holds its marker between single quotes, so the search above would miss it.
  EXPECT_EQ(text.find("s-script"), std::string::npos);
  EXPECT_FALSE(request.contains("scripts"));

  struct Field {
    const char* object;
    const char* field;
  };
  // One row for each secret field in full_request; a secret field added there needs a row here as
  // well. oauth1, oauth2 and awsv4 hold more than one secret each.
  const Field blanked[] = {{"bearer", "token"},        {"basic", "password"},     {"apikey", "value"},
                           {"digest", "password"},     {"ntlm", "password"},      {"oauth1", "consumerSecret"},
                           {"oauth1", "token"},        {"oauth1", "tokenSecret"}, {"oauth2", "accessToken"},
                           {"oauth2", "clientSecret"}, {"oauth2", "password"},    {"awsv4", "secretKey"},
                           {"awsv4", "sessionToken"},  {"jwt", "secret"},         {"signature", "secret"}};
  // The field has to be present and empty: had redaction erased it, the lookup would give null,
  // which does not equal an empty string.
  for (const auto& f : blanked) EXPECT_EQ(request["auth"][f.object][f.field], "") << f.object << "." << f.field;
  // What the page shows of an authorisation stays.
  EXPECT_EQ(request["auth"]["type"], "bearer");
  // User names, token addresses, regions and the name of the API key header are not secrets, so a
  // redaction that emptied whole settings objects would fail here.
  EXPECT_EQ(request["auth"]["basic"]["username"], "ada");
  EXPECT_EQ(request["auth"]["oauth2"]["accessTokenUrl"], "https://auth.example.com/token");
  EXPECT_EQ(request["auth"]["awsv4"]["region"], "eu-west-1");
  EXPECT_EQ(request["auth"]["apikey"]["key"], "X-Key");

  const auto& headers = request["headers"];
  ASSERT_EQ(headers.size(), 8u);  // rows stay, with their names, so the page still says what is sent
  // The first seven rows are the credential headers, among them the disabled Stripe-Api_Key, so
  // switching a row off does not spare its value. Values such as "Bearer s-auth" have a word
  // before the marker and slip past the text search above, which makes this loop the check that
  // covers them.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(headers[i]["value"], "") << headers[i]["key"];
  EXPECT_EQ(headers[7]["value"], "application/json");
  EXPECT_EQ(request["params"][0]["value"], "5");
  EXPECT_EQ(request["body"]["raw"], "{\"a\": 1}");
}

TEST(RedactionTest, CredentialHeaderNames) {
  struct Case {
    const char* name;
    bool credential;
  };
  // The names vary in letter case and in hyphen, underscore or no separator, and all of those
  // spellings must match. Cookies-Policy is the near miss: containing the word cookie is not
  // enough to count as a credential.
  const Case cases[] = {{"Authorization", true}, {"PROXY-AUTHORIZATION", true}, {"cookie", true},
                        {"Set-Cookie", true},    {"X-Api-Key", true},           {"api_key", true},
                        {"apikey", true},        {"X-CSRF-Token", true},        {"Content-Type", false},
                        {"Accept", false},       {"Cookies-Policy", false},     {"X-Request-Id", false}};
  for (const auto& c : cases) EXPECT_EQ(is_credential_header(c.name), c.credential) << c.name;
}

TEST(RedactionTest, ExampleHeadersLoseSetCookieAndCredentials) {
  auto headers = nlohmann::json::parse(R"([
    {"key": "Content-Type", "value": "application/json"},
    {"key": "Set-Cookie", "value": "sid=s-1; HttpOnly"},
    {"key": "set-cookie", "value": "other=s-2"},
    {"key": "Authorization", "value": "Bearer s-3"},
    {"key": "X-Refresh-Token", "value": "s-4"}
  ])");
  // The array is changed in place. Both Set-Cookie rows go entirely, whatever their letter case,
  // while the other credential rows keep their name and lose their value, so five rows become
  // three.
  redact_example_headers(headers);
  EXPECT_EQ(headers, nlohmann::json::parse(R"([
    {"key": "Content-Type", "value": "application/json"},
    {"key": "Authorization", "value": ""},
    {"key": "X-Refresh-Token", "value": ""}
  ])"));
}

TEST(RedactionTest, OddShapesAreLeftAloneWithoutFailing) {
  // The samples cover values that are not objects, an auth that is a string, settings that are a
  // string, and header rows that are a number, null, have a numeric key, or name a credential but
  // have no value. That last row must not gain an empty value either.
  for (const char* text : {"null", "5", "\"x\"", "[]", R"({"auth": "bearer"})", R"({"auth": {"bearer": "s"}})",
                           R"({"headers": [1, null, {"key": 5, "value": "v"}, {"key": "Cookie"}]})"}) {
    auto value = nlohmann::json::parse(text);
    auto before = value;
    redact_request(value);
    // Erasing by key throws on a JSON value that is not an object, so the null, number, string and
    // array samples skip it.
    if (before.is_object()) before.erase("scripts");
    EXPECT_EQ(value, before) << text;
  }
  // Rows without a usable name cannot be judged as credentials, so they are kept and the count
  // stays at three.
  auto headers = nlohmann::json::parse(R"([null, "x", {"value": "v"}])");
  redact_example_headers(headers);
  EXPECT_EQ(headers.size(), 3u);
}

TEST(RedactionTest, VariablesAreInitialValuesOfEnabledNonSecretOnes) {
  // The two flags are secret, then enabled. token is dropped for the first and old for the second;
  // the row without a name is dropped too, while region stays because an empty value is still
  // worth listing.
  std::vector<PublishedVariableSource> vars = {
      {"baseUrl", "https://api.example.com", false, true},
      {"token", "s-secret", true, true},
      {"old", "x", false, false},
      {"", "nameless", false, true},
      {"region", "", false, true},
  };
  EXPECT_EQ(public_variables(vars), nlohmann::json::parse(R"([
    {"key": "baseUrl", "value": "https://api.example.com"},
    {"key": "region", "value": ""}
  ])"));
}

TEST(DocsRecordTest, ThePublicRecordHidesEverySecretTheMembersRecordOnlyTheScripts) {
  DocsSource source;
  source.collection_name = "Shop API";
  source.description = "# Shop";
  source.updated_at = "5 Mar 2026, 10:42";
  // The chosen type is bearer, yet the record also keeps a basic password from before.
  source.auth = {{"type", "bearer"}, {"bearer", {{"token", "s-col-token"}}}, {"basic", {{"password", "s-col-basic"}}}};
  source.workspace_name = "Team";
  source.variables = {{"baseUrl", "https://shop.example.com", false, true}, {"apiKey", "s-var", true, true}};
  // The folder has id 1, no parent and a null request; the request after it has id 2 and names
  // that folder as its parent.
  DocsItemSource folder{1, std::nullopt, "folder", "Orders", "All orders", nullptr, {}};
  DocsItemSource request{2, 1, "request", "List orders", std::nullopt, full_request(), {}};
  request.examples.push_back(
      {7, "OK", 200, "application/json",
       nlohmann::json::parse(R"([{"key": "Set-Cookie", "value": "s-cookie"}, {"key": "X-Total", "value": "3"}])"),
       "[]"});
  source.items = {folder, request};

  // Both audiences are built from the same source, so the differences checked below come from the
  // audience argument alone.
  auto shown = docs_record(source, DocsAudience::Public);
  std::string text = shown.dump();
  EXPECT_EQ(text.find("\"s-"), std::string::npos) << text;
  EXPECT_EQ(text.find("s-script"), std::string::npos);
  EXPECT_FALSE(shown.contains("published"));
  EXPECT_EQ(shown["collection"]["name"], "Shop API");
  EXPECT_EQ(shown["collection"]["updated_at"], "5 Mar 2026, 10:42");
  EXPECT_EQ(shown["collection"]["auth"]["basic"]["password"], "");
  EXPECT_EQ(shown["workspace"], "Team");
  EXPECT_EQ(shown["variables"], nlohmann::json::parse(R"([{"key": "baseUrl", "value": "https://shop.example.com"}])"));
  ASSERT_EQ(shown["items"].size(), 2u);
  // A folder's entry has no request key at all, rather than one holding null.
  EXPECT_FALSE(shown["items"][0].contains("request"));
  EXPECT_EQ(shown["items"][1]["parent_id"], 1);
  EXPECT_EQ(shown["items"][1]["examples"][0]["headers"],
            nlohmann::json::parse(R"([{"key": "X-Total", "value": "3"}])"));

  // Members see the stored credentials and both example headers, Set-Cookie included, but scripts
  // are removed for them as well.
  auto members = docs_record(source, DocsAudience::Members);
  EXPECT_EQ(members["collection"]["auth"]["bearer"]["token"], "s-col-token");
  EXPECT_EQ(members["items"][1]["request"]["auth"]["basic"]["password"], "s-basic");
  EXPECT_FALSE(members["items"][1]["request"].contains("scripts"));
  EXPECT_EQ(members["items"][1]["examples"][0]["headers"].size(), 2u);
  // Secret variables stay out of every documentation page.
  EXPECT_EQ(members["variables"].size(), 1u);
}

}  // namespace
}  // namespace velmora::backend
