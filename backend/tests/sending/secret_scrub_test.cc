// A viewer's withheld secrets taken back out of what an echoing target answered: in
// headers, body, the bytes of a binary body and addresses, including the computed Basic
// pair; nothing for an editor. Failure texts lose them in any letter case, and history
// entries lose every secret value, an editor's too.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "sending/secret_scrub.h"
#include "sending/variables.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct Echo {
  Sources sources;
  Prepared prepared;
};

Echo prepare_for(SecretAccess access) {
  const std::vector<VariableRow> environment = {{"password", "hunter2-long", std::nullopt, true},
                                                {"key", "k3y-value", std::nullopt, true},
                                                {"pin", "123", std::nullopt, true}};
  Echo e{make_sources(json::object(), environment, {}, access), {}};
  static const SendValues values = SendValues::fresh();
  const json request = {{"method", "POST"},
                        {"url", "https://echo.example.com/?k={{key}}&p={{pin}}"},
                        {"headers", json::array()},
                        {"body", {{"mode", "raw"}, {"raw", "{{key}}"}}}};
  const json auth = {{"type", "basic"}, {"basic", {{"username", "me"}, {"password", "{{password}}"}}}};
  auto p = prepare({request, auth, e.sources, values, nullptr});
  EXPECT_TRUE(p) << p.error();
  e.prepared = std::move(*p);
  return e;
}

TEST(SecretScrub, AnEchoGivesTheViewerMasksNotSecrets) {
  Echo e = prepare_for(SecretAccess::Withheld);
  ASSERT_TRUE(e.prepared.masked);
  const std::string basic = *auth::header_value(e.prepared.request.headers, "Authorization");
  ordered_json response = {
      {"status", 200},
      {"headers", ordered_json::array({{{"key", "X-Echo-Auth"}, {"value", basic}}})},
      {"body", "got k3y-value and " + basic},
      {"body_base64", nullptr},
      {"final_url", "https://echo.example.com/?k=k3y-value&p=123"},
      {"redirects", ordered_json::array({{{"status", 302}, {"from", "x?k3y-value"}, {"to", "y"}}})}};
  sending::scrub_response(response, scrub_list(e.prepared, e.sources));
  EXPECT_EQ(response["headers"][0]["value"], "••••••");
  EXPECT_EQ(response["body"], "got •••••• and ••••••");
  // Too short to scrub without wrecking the response: the limit of this wall.
  EXPECT_EQ(response["final_url"], "https://echo.example.com/?k=••••••&p=123");
  EXPECT_EQ(response["redirects"][0]["from"], "x?••••••");
  EXPECT_EQ(response["status"], 200);

  ordered_json binary = {{"body", nullptr}, {"body_base64", base64::encode("\x01k3y-value\x02")}};
  scrub_response(binary, scrub_list(e.prepared, e.sources));
  EXPECT_EQ(*base64::decode(binary["body_base64"].get<std::string>()), "\x01••••••\x02");
}

TEST(SecretScrub, NothingIsTakenOutForAnEditor) {
  Echo e = prepare_for(SecretAccess::Clear);
  EXPECT_FALSE(e.prepared.masked);
  EXPECT_TRUE(scrub_list(e.prepared, e.sources).empty());
}

TEST(SecretScrub, FailureTextsLoseWithheldValuesInAnyLetterCase) {
  Echo e = prepare_for(SecretAccess::Withheld);
  const std::vector<std::string> secrets = scrub_list(e.prepared, e.sources);
  struct Case {
    const char* kind;
    std::string text;
    std::string want;
  };
  // Worded as the outbound client words them, hosts lower-cased as the URL parser leaves them.
  const Case cases[] = {
      {"a URL that does not parse", "\"K3Y-VALUE\" is not a valid URL. Start it with http:// or https://.",
       "\"••••••\" is not a valid URL. Start it with http:// or https://."},
      {"a name that does not resolve", "Could not connect: Could not resolve host: k3y-value.example",
       "Could not connect: Could not resolve host: ••••••.example"},
      {"a TLS handshake",
       "Could not connect: OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to k3y-value.localhost:8443",
       "Could not connect: OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to ••••••.localhost:8443"},
      {"a refused redirect",
       "The server redirected to \"ftp://x/K3y-Value\"; only http:// and https:// addresses are followed.",
       "The server redirected to \"ftp://x/••••••\"; only http:// and https:// addresses are followed."},
      {"twice, and beside text that only looks alike", "k3y-value/K3Y-VALUE/k3y-valu", "••••••/••••••/k3y-valu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(scrub_text(c.text, secrets), c.want);
  }
}

TEST(SecretScrub, HistoryMasksEverySecretValueForEveryCaller) {
  for (SecretAccess access : {SecretAccess::Clear, SecretAccess::Withheld}) {
    SCOPED_TRACE(access == SecretAccess::Clear ? "editor" : "viewer");
    Echo e = prepare_for(access);
    HistoryRecord record;
    record.url = "https://echo.example.com/?k=k3y-value&p=123";
    record.error = "Could not resolve host: K3Y-VALUE.example";
    record.response_meta = {{"status", 200},
                            {"final_url", "https://echo.example.com/?k=k3y-value"},
                            {"redirects", json::array({{{"status", 302}, {"from", "x?k3y-value"}, {"to", "y"}}})},
                            {"headers", json::array({{{"key", "X-Echo"}, {"value", "k3y-value"}}})}};
    scrub_history(record, history_scrub_list(e.prepared, e.sources));
    // The secret too short to scrub stays: the limit of this wall.
    EXPECT_EQ(record.url, "https://echo.example.com/?k=••••••&p=123");
    EXPECT_EQ(record.error, "Could not resolve host: ••••••.example");
    EXPECT_EQ(record.response_meta["final_url"], "https://echo.example.com/?k=••••••");
    EXPECT_EQ(record.response_meta["redirects"][0]["from"], "x?••••••");
    // The response as received: only a viewer's copy had it scrubbed before.
    EXPECT_EQ(record.response_meta["headers"][0]["value"], "k3y-value");
  }
}

}  // namespace
}  // namespace velmora::backend::sending
