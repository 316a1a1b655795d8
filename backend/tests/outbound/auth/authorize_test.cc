// Every signer reads a setting that is absent as the one default record both programs keep
// has it (common/fixtures/auth-defaults.json, which the client's defaultAuth and the import
// readers' default_auth are pinned to as well): a record without its defaulted settings
// signs exactly as the record with them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outbound/auth/token_request.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

nlohmann::json shared_defaults() {
  std::ifstream in(std::string(VELMORA_COMMON_FIXTURES_DIR) + "/auth-defaults.json");
  EXPECT_TRUE(in) << "common/fixtures/auth-defaults.json";
  return nlohmann::json::parse(in, nullptr, false);
}

// The scheme's default settings with `given` over them, and the same without every setting
// the defaults give a value (an empty text is no value: an absent one reads as empty anyway).
struct WithAndWithout {
  nlohmann::json full, stripped;
};
WithAndWithout with_and_without_defaults(const nlohmann::json& defaults, const nlohmann::json& given) {
  WithAndWithout out{defaults, nlohmann::json::object()};
  out.full.update(given);
  for (const auto& [field, value] : out.full.items()) {
    const bool defaulted = !given.contains(field) && !(value.is_string() && value.get<std::string>().empty());
    if (!defaulted) out.stripped[field] = value;
  }
  return out;
}

// Pairs as plain text pairs, to compare whole lists.
std::vector<std::pair<std::string, std::string>> texts(const std::vector<Pair>& pairs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Pair& p : pairs) out.emplace_back(p.key, p.value);
  return out;
}

AuthResult sign(std::string_view type, const nlohmann::json& settings) {
  TestFields fields(settings);
  RequestView request;
  request.method = "POST";
  request.url = "https://api.example.com/v1/items?page=2";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"name":"Pen"})";
  return authorize(type, fields, request, fixed_values());
}

TEST(AuthorizeDefaults, AnAbsentSettingSignsAsItsDefault) {
  const nlohmann::json defaults = shared_defaults();
  ASSERT_TRUE(defaults.is_object());
  struct Case {
    std::string_view type;
    nlohmann::json given;  // what makes the scheme add something
  };
  const Case cases[] = {
      {"apikey", {{"key", "X-API-Key"}, {"value", "k1"}}},
      {"oauth1", {{"consumerKey", "ck"}, {"consumerSecret", "cs"}, {"timestamp", "1440938160"}, {"nonce", "n0nce"}}},
      {"oauth2", {{"accessToken", "tok"}}},
      {"awsv4", {{"accessKey", "AKIDEXAMPLE"}, {"secretKey", "wJalrXUtnFEMI"}, {"service", "execute-api"}}},
      {"jwt", {{"secret", "a-secret-of-thirty-two-characters"}}},
      {"signature", {{"secret", "s3cret"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type));
    const WithAndWithout records = with_and_without_defaults(defaults.at(std::string(c.type)), c.given);
    ASSERT_LT(records.stripped.size(), records.full.size()) << "the defaults give this scheme no value to leave out";
    const AuthResult full = sign(c.type, records.full);
    const AuthResult stripped = sign(c.type, records.stripped);
    ASSERT_FALSE(full.error) << *full.error;
    EXPECT_FALSE(full.headers.empty() && full.query.empty());
    EXPECT_EQ(stripped.error, full.error);
    EXPECT_EQ(texts(stripped.headers), texts(full.headers));
    EXPECT_EQ(texts(stripped.query), texts(full.query));
    EXPECT_EQ(stripped.debug, full.debug);
  }
}

TEST(AuthorizeDefaults, AnAbsentTokenSettingAsksAsItsDefault) {
  const nlohmann::json defaults = shared_defaults();
  ASSERT_TRUE(defaults.is_object());
  const WithAndWithout records =
      with_and_without_defaults(defaults.at("oauth2"), {{"accessTokenUrl", "https://auth.example.com/token"},
                                                        {"clientId", "app"},
                                                        {"clientSecret", "s"},
                                                        {"scope", "read"}});
  TestFields full_fields(records.full);
  TestFields stripped_fields(records.stripped);
  auto full = token_request(full_fields);
  auto stripped = token_request(stripped_fields);
  ASSERT_TRUE(full) << full.error();
  ASSERT_TRUE(stripped) << stripped.error();
  EXPECT_EQ(stripped->body, full->body);
  EXPECT_EQ(texts(stripped->headers), texts(full->headers));
}

}  // namespace
}  // namespace velmora::backend::auth
