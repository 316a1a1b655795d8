// Substitution for one send: the sources in order, one pass, unknown names kept and listed
// once in section order, one value per dynamic name, withheld secrets masked in the
// caller's copy, and a multi-megabyte body with many references.
#include <gtest/gtest.h>

#include <set>

#include "sending/send_values.h"
#include "sending/substitution.h"

namespace velmora::backend::sending {
namespace {

// Drives Substituter and SendValues directly: a substitution test builds a Sources, takes the
// values of one send from SendValues::fresh(), makes a Substituter over both and checks the Filled
// it returns. The Substituter gathers unresolved names and the use of withheld values across its
// fill calls, so those checks come after the last fill. The values here overlap on purpose: who is
// in all three sources and host in two, so a wrong order shows in the text. Generated values are
// random, so they are checked by shape and by comparison with each other.
Sources layered() {
  Sources s;
  s.local = {{"who", "local"}, {"loop", "{{who}}"}};
  s.environment = {
      {"who", {"environment"}}, {"host", {"api.example.com"}}, {"token", {"t0k3n", true}}, {"$guid", {"mine"}}};
  s.globals = {{"who", {"global"}}, {"host", {"global.example.com"}}, {"region", {"eu"}}, {"empty", {""}}};
  return s;
}

TEST(Substitution, SourcesInOrderAndOnePass) {
  const Sources sources = layered();
  const SendValues values = SendValues::fresh();
  Substituter sub(sources, values);
  struct Case {
    std::string_view text, want;
  };
  // Between them the cases use each source: who stops at local, host is taken from the environment
  // before the globals, and region is found only in the globals. In the triple-brace case the
  // inner reference is replaced and one brace is left on each side.
  const Case cases[] = {
      {"{{who}}", "local"},
      {"https://{{ host }}/{{region}}", "https://api.example.com/eu"},
      {"{{loop}}", "{{who}}"},  // a value is never scanned again
      {"[{{empty}}]", "[]"},    // an empty initial value is still a value
      {"{{$guid}}", "mine"},    // a variable named like a dynamic one wins
      {"{{missing}} and {{ missing }}", "{{missing}} and {{ missing }}"},
      {"no references", "no references"},
      {"{{{who}}}", "{local}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    Filled f = sub.fill(c.text, Section::Body);
    EXPECT_EQ(f.text, c.want);
    // No case refers to token, the one withheld entry, so no masked copy is made.
    EXPECT_FALSE(f.shown);
  }
  // One Substituter ran all the cases, and the two spellings of missing, with and without spaces,
  // count as one name.
  EXPECT_EQ(sub.unresolved(), std::vector<std::string>{"missing"});
  EXPECT_FALSE(sub.withheld_used());
}

TEST(Substitution, UnresolvedNamesOnceInUrlHeadersAuthBodyOrder) {
  const Sources sources;
  const SendValues values = SendValues::fresh();
  Substituter sub(sources, values);
  // Filled in the reverse of the expected order, so the list cannot simply follow the calls. A
  // name used in two sections takes the place of the earlier one: h moves up to the URL and b to
  // the authorisation, which gives u, h, a, b, z.
  sub.fill("{{b}} {{z}}", Section::Body);
  sub.fill("{{a}} {{b}}", Section::Auth);
  sub.fill("{{h}}", Section::Headers);
  sub.fill("{{u}} {{h}}", Section::Url);
  EXPECT_EQ(sub.unresolved(), (std::vector<std::string>{"u", "h", "a", "b", "z"}));
}

TEST(Substitution, WithheldSecretsAreMaskedInTheCallersCopy) {
  const Sources sources = layered();
  const SendValues values = SendValues::fresh();
  Substituter sub(sources, values);
  Filled f = sub.fill("Bearer {{token}} for {{who}} {{token}}", Section::Headers);
  EXPECT_EQ(f.text, "Bearer t0k3n for local t0k3n");
  ASSERT_TRUE(f.shown);
  // The mask has six marks for a five-character token, so it does not give the length away. The
  // value of who is not withheld and stays readable.
  EXPECT_EQ(*f.shown, "Bearer •••••• for local ••••••");
  EXPECT_EQ(f.view(), *f.shown);
  EXPECT_TRUE(sub.withheld_used());
}

TEST(Substitution, OneValuePerDynamicNamePerSend) {
  const Sources sources;
  const SendValues values = SendValues::fresh();
  Substituter sub(sources, values);
  const std::string a = sub.fill("{{$guid}}|{{$randomUUID}}|{{$randomInt}}|{{$randomEmail}}", Section::Url).text;
  const std::string b = sub.fill("{{$guid}}|{{$randomUUID}}|{{$randomInt}}|{{$randomEmail}}", Section::Body).text;
  EXPECT_EQ(a, b);
  // Both are UUIDs, yet each name has its own draw.
  EXPECT_NE(values.dynamic.at("$guid"), values.dynamic.at("$randomUUID"));
  EXPECT_NE(SendValues::fresh().dynamic.at("$guid"), values.dynamic.at("$guid"));
}

bool is_uuid_v4(std::string_view s) {
  // The length is tested first, so the fixed positions after it are within the string. Position 14
  // holds the version digit.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-' || s[14] != '4') return false;
  // Position 19 carries the variant, which leaves four possible hex digits.
  if (std::string_view("89ab").find(s[19]) == std::string_view::npos) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    if (std::string_view("0123456789abcdef").find(s[i]) == std::string_view::npos) return false;
  }
  return true;
}

TEST(SendValues, TheEightDynamicValuesAndTheirRoundTrip) {
  std::set<std::string> seen_alnum;
  for (int i = 0; i < 50; ++i) {
    const SendValues v = SendValues::fresh();
    EXPECT_EQ(v.dynamic.size(), 8u);
    EXPECT_TRUE(is_uuid_v4(v.dynamic.at("$guid"))) << v.dynamic.at("$guid");
    EXPECT_TRUE(is_uuid_v4(v.dynamic.at("$randomUUID")));
    EXPECT_TRUE(is_uuid_v4(v.uuid));
    // Whole seconds, cut and not rounded: 1999 ms gives 1.
    EXPECT_EQ(v.dynamic.at("$timestamp"), std::to_string(v.now_ms / 1000));
    const std::string& iso = v.dynamic.at("$isoTimestamp");
    EXPECT_EQ(iso.size(), 24u);
    EXPECT_EQ(iso[10], 'T');
    EXPECT_EQ(iso.back(), 'Z');
    const int n = std::stoi(v.dynamic.at("$randomInt"));
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 1000);
    const std::string& c = v.dynamic.at("$randomAlphaNumeric");
    ASSERT_EQ(c.size(), 1u);
    // The cast is needed because isalnum is undefined for a negative char.
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c[0])));
    seen_alnum.insert(c);
    EXPECT_TRUE(v.dynamic.at("$randomBoolean") == "true" || v.dynamic.at("$randomBoolean") == "false");
    EXPECT_TRUE(v.dynamic.at("$randomEmail").ends_with("@example.com"));
    EXPECT_EQ(v.nonce.size(), 32u);
  }
  // A generator stuck on one character would pass every check in the loop but leave this set at
  // one entry.
  EXPECT_GT(seen_alnum.size(), 5u);

  const SendValues v = SendValues::fresh();
  const auto back = SendValues::from_json(v.to_json());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->now_ms, v.now_ms);
  EXPECT_EQ(back->dynamic, v.dynamic);
  EXPECT_EQ(back->nonce, v.nonce);
  EXPECT_EQ(back->uuid, v.uuid);
  nlohmann::json incomplete = nlohmann::json::parse(v.to_json().dump());
  incomplete["dynamic"].erase("$randomEmail");
  // One missing dynamic name is enough to refuse the whole record.
  EXPECT_FALSE(SendValues::from_json(incomplete));
  EXPECT_FALSE(SendValues::from_json(nlohmann::json::array()));
}

TEST(Substitution, AMultiMegabyteBodyWithManyReferences) {
  Sources sources;
  sources.environment["a"] = {"alpha"};
  sources.globals["b"] = {"{{a}}"};
  const SendValues values = SendValues::fresh();
  Substituter sub(sources, values);
  std::string body, want;
  for (int i = 0; i < 200000; ++i) {
    // One round is 43 characters, so 200000 rounds make 8,600,000, just over the 8,388,608
    // asserted below, with 600,000 references in all.
    body += "{\"x\":\"{{a}}\",\"y\":\"{{ b }}\",\"z\":\"{{nope}}\"},";
    want += "{\"x\":\"alpha\",\"y\":\"{{a}}\",\"z\":\"{{nope}}\"},";
  }
  ASSERT_GT(body.size(), 8u * 1024 * 1024);
  Filled f = sub.fill(body, Section::Body);
  EXPECT_EQ(f.text, want);
  EXPECT_EQ(sub.unresolved(), std::vector<std::string>{"nope"});
}

}  // namespace
}  // namespace velmora::backend::sending
