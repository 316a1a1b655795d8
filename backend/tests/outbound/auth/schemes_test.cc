// The schemes that copy their settings into the request (bearer, basic, API key, OAuth 2.0
// token), the Digest and NTLM marks, the dispatch by type and the helpers that apply a result.
#include <gtest/gtest.h>

#include "outbound/auth/schemes.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

AuthResult run(std::string_view type, nlohmann::json settings) {
  TestFields fields(std::move(settings));
  RequestView request;
  request.method = "GET";
  request.url = "https://api.example.com/";
  request.body = "";
  return authorize(type, fields, request, fixed_values());
}

struct Case {
  std::string_view name, type;
  nlohmann::json settings;
  std::vector<Pair> headers;
  std::vector<Pair> query;
};

TEST(Schemes, WhatEachAdds) {
  const Case cases[] = {
      {"bearer", "bearer", {{"token", " abc.def\n"}}, {{"Authorization", "Bearer abc.def"}}, {}},
      {"bearer without a token", "bearer", {{"token", ""}}, {}, {}},
      // RFC 7617 §2.
      {"basic",
       "basic",
       {{"username", "Aladdin"}, {"password", "open sesame"}},
       {{"Authorization", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}},
       {}},
      {"basic with a password only", "basic", {{"password", "p"}}, {{"Authorization", "Basic OnA="}}, {}},
      {"basic with nothing", "basic", nlohmann::json::object(), {}, {}},
      {"api key header", "apikey", {{"key", "X-API-Key"}, {"value", "k1"}}, {{"X-API-Key", "k1"}}, {}},
      {"api key query", "apikey", {{"key", "api_key"}, {"value", "k 1"}, {"in", "query"}}, {}, {{"api_key", "k 1"}}},
      {"api key without a name", "apikey", {{"key", " "}, {"value", "k1"}}, {}, {}},
      {"oauth2 header", "oauth2", {{"accessToken", "tok"}}, {{"Authorization", "Bearer tok"}}, {}},
      {"oauth2 own prefix",
       "oauth2",
       {{"accessToken", "tok"}, {"headerPrefix", "Token"}},
       {{"Authorization", "Token tok"}},
       {}},
      {"oauth2 empty prefix",
       "oauth2",
       {{"accessToken", "tok"}, {"headerPrefix", " "}},
       {{"Authorization", "Bearer tok"}},
       {}},
      {"oauth2 query", "oauth2", {{"accessToken", "tok"}, {"addTo", "query"}}, {}, {{"access_token", "tok"}}},
      {"oauth2 without a token", "oauth2", {{"accessToken", ""}, {"accessTokenUrl", "{{unused}}"}}, {}, {}},
      {"none", "none", {{"token", "x"}}, {}, {}},
      {"inherit resolved by the caller", "inherit", nlohmann::json::object(), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    AuthResult r = run(c.type, c.settings);
    EXPECT_FALSE(r.error);
    ASSERT_EQ(r.headers.size(), c.headers.size());
    for (std::size_t i = 0; i < c.headers.size(); ++i) {
      EXPECT_EQ(r.headers[i].key, c.headers[i].key);
      EXPECT_EQ(r.headers[i].value, c.headers[i].value);
    }
    ASSERT_EQ(r.query.size(), c.query.size());
    for (std::size_t i = 0; i < c.query.size(); ++i) {
      EXPECT_EQ(r.query[i].key, c.query[i].key);
      EXPECT_EQ(r.query[i].value, c.query[i].value);
    }
    EXPECT_TRUE(r.curl_auth.empty());
  }
}

TEST(Schemes, OnlyTheFieldsASchemeUsesAreFilled) {
  TestFields fields({{"accessToken", "tok"}, {"clientSecret", "{{onlyForTheTokenFetch}}"}});
  RequestView request;
  oauth2(fields);
  EXPECT_TRUE(fields.unresolved().empty());
}

TEST(Schemes, DigestAndNtlmAreLeftToLibcurl) {
  AuthResult digest = run("digest", {{"username", "Mufasa"}, {"password", "Circle of Life"}});
  EXPECT_EQ(digest.curl_auth, "digest");
  EXPECT_EQ(digest.username, "Mufasa");
  EXPECT_EQ(digest.password, "Circle of Life");
  EXPECT_TRUE(digest.headers.empty());

  AuthResult ntlm = run("ntlm", {{"username", "User"}, {"password", "Password"}, {"domain", "Domain"}});
  EXPECT_EQ(ntlm.curl_auth, "ntlm");
  EXPECT_EQ(ntlm.username, "Domain\\User");
  AuthResult no_domain = run("ntlm", {{"username", "User"}, {"password", "Password"}});
  EXPECT_EQ(no_domain.username, "User");
}

TEST(Schemes, NtlmCredentialsGoInLatin1OrNotAtAll) {
  AuthResult latin1 = run("ntlm", {{"username", "Jörg"}, {"password", "Grüße"}, {"domain", "Bücher"}});
  ASSERT_FALSE(latin1.error) << *latin1.error;
  EXPECT_EQ(latin1.username, "B\374cher\\J\326rg");
  EXPECT_EQ(latin1.password, "Gr\374\337e");

  struct Refusal {
    std::string_view name;
    nlohmann::json settings;
    std::string_view error;
  };
  const Refusal refusals[] = {
      {"user name",
       {{"username", "Łukasz"}, {"password", "p"}},
       "The NTLM user name has a character that cannot be sent: only Latin-1 letters and signs (such as é, ö and ß) "
       "can be used."},
      {"domain",
       {{"username", "u"}, {"password", "p"}, {"domain", "€"}},
       "The NTLM domain has a character that cannot be sent: only Latin-1 letters and signs (such as é, ö and ß) can "
       "be used."},
      {"password",
       {{"username", "u"}, {"password", "pass€"}, {"domain", "D"}},
       "The NTLM password has a character that cannot be sent: only Latin-1 letters and signs (such as é, ö and ß) "
       "can be used."},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(std::string(c.name));
    AuthResult r = run("ntlm", c.settings);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, c.error);
    EXPECT_TRUE(r.password.empty());
  }
}

TEST(Schemes, AnUnknownTypeAddsNothingAndSaysSo) {
  AuthResult r = run("hawk", {{"id", "x"}});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(*r.error, "The authorization type \"hawk\" is not known, so no authorization was added.");
  EXPECT_TRUE(r.headers.empty());
}

TEST(Schemes, ApplyingAResult) {
  EXPECT_EQ(append_query("https://x.test/a", {{"k", "v w"}}), "https://x.test/a?k=v%20w");
  EXPECT_EQ(append_query("https://x.test/a?b=1", {{"k", "&="}, {"z", ""}}), "https://x.test/a?b=1&k=%26%3D&z=");
  EXPECT_EQ(append_query("https://x.test/a?", {{"k", "v"}}), "https://x.test/a?k=v");
  EXPECT_EQ(append_query("https://x.test/a?b=1#frag", {{"k", "v"}}), "https://x.test/a?b=1&k=v#frag");
  EXPECT_EQ(append_query("https://x.test/a", {}), "https://x.test/a");

  auto headers = set_headers({{"authorization", "old"}, {"Accept", "*/*"}, {"AUTHORIZATION", "older"}},
                             {{"Authorization", "Bearer new"}});
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].key, "Accept");
  EXPECT_EQ(headers[1].key, "Authorization");
  EXPECT_EQ(headers[1].value, "Bearer new");
}

}  // namespace
}  // namespace velmora::backend::auth
