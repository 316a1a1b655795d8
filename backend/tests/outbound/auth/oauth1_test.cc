// OAuth 1.0 against RFC 5849: the base string of §3.4.1.1, the signatures of the §1.2 walk
// through, PLAINTEXT of §3.4.4, and how the scheme assembles header and query forms.
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/oauth1.h"
#include "outbound/auth/schemes.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

TEST(OAuth1, BaseStringOfRfc5849Section3411) {
  auto url = url::parse("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b");
  ASSERT_TRUE(url);
  std::vector<Pair> parameters = decode_form(*url->query);
  for (const Pair& p : decode_form("c2&a3=2+q")) parameters.push_back(p);
  for (const Pair& p : std::vector<Pair>{{"oauth_consumer_key", "9djdj82h48djs9d2"},
                                         {"oauth_token", "kkk9d7dh3k39sjv7"},
                                         {"oauth_signature_method", "HMAC-SHA1"},
                                         {"oauth_timestamp", "137131201"},
                                         {"oauth_nonce", "7d8f3e4a"}}) {
    parameters.push_back(p);
  }
  EXPECT_EQ(oauth1_normalized_parameters(parameters),
            "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2&oauth_nonce=7d8f3e4a&"
            "oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&oauth_token=kkk9d7dh3k39sjv7");
  EXPECT_EQ(
      oauth1_base_string("POST", *url, parameters),
      "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%"
      "26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-"
      "SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
  // §3.4.1.2: scheme and host in lower case, a default port dropped, the path as sent.
  EXPECT_EQ(oauth1_base_string("GET", *url::parse("HTTP://EXAMPLE.COM:80/r%20v/X?id=123"), {}),
            "GET&http%3A%2F%2Fexample.com%2Fr%2520v%2FX&");
  EXPECT_EQ(oauth1_base_string("GET", *url::parse("https://www.example.net:8080/?q=1"), {}),
            "GET&https%3A%2F%2Fwww.example.net%3A8080%2F&");
}

TEST(OAuth1, SignaturesOfTheRfc5849Walkthrough) {
  struct Case {
    std::string_view name, method, url;
    std::vector<Pair> oauth;
    std::string_view token_secret, want;
  };
  const Case cases[] = {
      {"temporary credentials",
       "POST",
       "https://photos.example.net/initiate",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131200"},
        {"oauth_nonce", "wIjqoS"},
        {"oauth_callback", "http://printer.example.com/ready"}},
       "",
       "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
      {"token credentials",
       "POST",
       "https://photos.example.net/token",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "hh5s93j4hdidpola"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131201"},
        {"oauth_nonce", "walatlh"},
        {"oauth_verifier", "hfdp7dh39dks9884"}},
       "hdhd0244k9j7ao03",
       "gKgrFCywp7rO0OXSjdot/IHF7IU="},
      {"protected resource",
       "GET",
       "http://photos.example.net/photos?file=vacation.jpg&size=original",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnch734d00sl2jdk"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_nonce", "chapoH"}},
       "pfkkdhi9sl3r4s00",
       "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto url = url::parse(c.url);
    std::vector<Pair> parameters = decode_form(url->query.value_or(""));
    parameters.insert(parameters.end(), c.oauth.begin(), c.oauth.end());
    const std::string base = oauth1_base_string(c.method, *url, parameters);
    EXPECT_EQ(oauth1_signature("HMAC-SHA1", base, "kd94hf93k423kf44", c.token_secret), c.want);
  }
}

TEST(OAuth1, PlaintextIsTheKeyItself) {
  EXPECT_EQ(oauth1_signature("PLAINTEXT", "ignored", "djr9rjt0jd78jf88", "jjd999tj88uiths3"),
            "djr9rjt0jd78jf88&jjd999tj88uiths3");
  EXPECT_EQ(oauth1_signature("PLAINTEXT", "ignored", "djr9rjt0jd78jf88", ""), "djr9rjt0jd78jf88&");
  EXPECT_EQ(oauth1_signature("PLAINTEXT", "ignored", "a&b", "c d"), "a%26b&c%20d");
  EXPECT_FALSE(oauth1_signature("RSA-SHA1", "base", "a", "b"));
}

RequestView photos_request() {
  RequestView r;
  r.method = "POST";
  r.url = "http://photos.example.net/photos?file=vacation.jpg";
  r.body = "size=original";
  r.form_body = true;
  r.form_fields = {{"size", "original"}};
  return r;
}

nlohmann::json photos_settings() {
  return {{"consumerKey", "dpf43f3p2l4k3l03"},
          {"consumerSecret", "kd94hf93k423kf44"},
          {"token", "nnch734d00sl2jdk"},
          {"tokenSecret", "pfkkdhi9sl3r4s00"},
          {"signatureMethod", "HMAC-SHA1"},
          {"timestamp", "137131202"},
          {"nonce", "chapoH"}};
}

TEST(OAuth1, HeaderFormSignsQueryBodyAndProtocolParametersButNotTheRealm) {
  nlohmann::json settings = photos_settings();
  settings["realm"] = "Photos \"Inc\"";
  TestFields fields(settings);
  AuthResult r = oauth1(fields, photos_request(), fixed_values());
  ASSERT_FALSE(r.error) << *r.error;
  // The same request signed by the parts, which the RFC vectors above pin.
  std::vector<Pair> parameters = {{"file", "vacation.jpg"},
                                  {"size", "original"},
                                  {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                  {"oauth_token", "nnch734d00sl2jdk"},
                                  {"oauth_signature_method", "HMAC-SHA1"},
                                  {"oauth_timestamp", "137131202"},
                                  {"oauth_nonce", "chapoH"},
                                  {"oauth_version", "1.0"}};
  const std::string base = oauth1_base_string("POST", *url::parse(photos_request().url), parameters);
  const std::string signature = *oauth1_signature("HMAC-SHA1", base, "kd94hf93k423kf44", "pfkkdhi9sl3r4s00");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].key, "Authorization");
  EXPECT_EQ(r.headers[0].value,
            "OAuth realm=\"Photos \\\"Inc\\\"\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
            "oauth_token=\"nnch734d00sl2jdk\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", "
            "oauth_nonce=\"chapoH\", oauth_version=\"1.0\", oauth_signature=\"" +
                percent_encode(signature) + "\"");
  EXPECT_EQ(r.debug["base_string"], base);
  EXPECT_TRUE(r.query.empty());
  EXPECT_TRUE(r.derived);
  const std::string debug = r.debug.dump();
  EXPECT_EQ(debug.find("kd94hf93k423kf44"), std::string::npos);
  EXPECT_EQ(debug.find("pfkkdhi9sl3r4s00"), std::string::npos);
}

TEST(OAuth1, QueryFormAndOneSendsOwnTimestampAndNonce) {
  nlohmann::json settings = photos_settings();
  settings["addTo"] = "query";
  settings.erase("timestamp");
  settings.erase("nonce");
  settings["signatureMethod"] = "HMAC-SHA256";
  TestFields fields(settings);
  AuthResult r = oauth1(fields, photos_request(), fixed_values());
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_TRUE(r.headers.empty());
  ASSERT_EQ(r.query.size(), 7u);
  EXPECT_EQ(r.query[3].key, "oauth_timestamp");
  EXPECT_EQ(r.query[3].value, "1440938160");
  EXPECT_EQ(r.query[4].value, fixed_values().nonce);
  EXPECT_EQ(r.query[6].key, "oauth_signature");
  EXPECT_EQ(r.query[6].value.size(), 44u);  // base64 of a SHA-256 HMAC
}

TEST(OAuth1, SettingsThatCannotSign) {
  struct Case {
    std::string_view name;
    nlohmann::json settings;
    std::string_view error;
  };
  const Case cases[] = {
      {"no consumer key", {{"consumerSecret", "s"}}, "Enter the consumer key for OAuth 1.0."},
      {"unknown method",
       {{"consumerKey", "k"}, {"signatureMethod", "RSA-SHA1"}},
       "The OAuth 1.0 signature method \"RSA-SHA1\" is not known; choose HMAC-SHA1, HMAC-SHA256, HMAC-SHA512 or "
       "PLAINTEXT."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TestFields fields(c.settings);
    AuthResult r = oauth1(fields, photos_request(), fixed_values());
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, c.error);
    EXPECT_TRUE(r.headers.empty());
  }
}

}  // namespace
}  // namespace velmora::backend::auth
