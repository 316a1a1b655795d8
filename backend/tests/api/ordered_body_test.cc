// The body read in sent order: the same values, member order and duplicate handling as the
// library's own parse, and an object of many keys read in time that grows with its keys, not
// with their square. The timed read runs in a child process so that a slow parse is stopped
// at the bound instead of holding the test run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "api/action_body.h"
#include "support/ends_within.h"

namespace velmora::backend {
namespace {

using testing::ends_within;

// One object of `keys` members "k0": 0, "k1": 1, ... and, when given, `tail` before its end.
std::string many_keys(int keys, const std::string& tail = "") {
  std::string out = "{";
  for (int i = 0; i < keys; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return out + tail + "}";
}

TEST(OrderedBodyTest, ReadsValuesOrderAndRepeatedKeysAsTheLibraryDoes) {
  struct Case {
    const char* name;
    std::string body;
    const char* want;  // the dump of what is read, or "" for a refusal
    ApiError want_error = ApiError::BadJson;
  };
  const Case cases[] = {
      {"keys in sent order", R"({"b":1,"a":2,"c":{"z":1,"y":2}})", R"({"b":1,"a":2,"c":{"z":1,"y":2}})"},
      {"a repeated key keeps its first place and its last value", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"a repeated object replaces the first whole", R"({"a":{"x":1,"x":[1,{"k":2,"k":3}]},"b":0,"a":{"y":2}})",
       R"({"a":{"y":2},"b":0})"},
      {"the empty key repeated", R"({"":1,"":2})", R"({"":2})"},
      {"null then true", R"({"a":null,"a":true})", R"({"a":true})"},
      {"arrays keep their order and objects in them their own", R"({"l":[3,1,{"q":1,"p":2,"q":0},[],{}]})",
       R"({"l":[3,1,{"q":0,"p":2},[],{}]})"},
      {"numbers of every kind",
       R"({"i":-5,"u":18446744073709551615,"n":-9223372036854775808,"f":1.5e300,"z":-0.0,"e":1E2,"m":1.0})",
       R"({"i":-5,"u":18446744073709551615,"n":-9223372036854775808,"f":1.5e+300,"z":-0.0,"e":100.0,"m":1.0})"},
      {"an integer past 64 bits becomes a double", R"({"a":18446744073709551616})", R"({"a":1.8446744073709552e+19})"},
      {"escapes", R"({"s":"\u00e9\ud83d\ude00\n"})", "{\"s\":\"\xC3\xA9\xF0\x9F\x98\x80\\n\"}"},
      {"empty text", "", "{}"},
      {"a trailing comma", R"({"a":1,})", ""},
      {"a number past the largest double", R"({"a":1e400})", ""},
      {"text after the object", R"({} x)", ""},
      {"a control character in a text", "{\"a\":\"\x01\"}", ""},
      {"a lone surrogate", R"({"a":"\ud83d"})", ""},
      {"not an object", "[1,2]", "", ApiError::BadBody},
      {"a repeated key after many", many_keys(100, R"(,"k0":"last","k99":null)"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = parse_ordered_action_body(c.body);
    if (c.want == nullptr) {
      ASSERT_TRUE(body.ok());
      EXPECT_EQ(body->size(), 100U);
      EXPECT_EQ(body->begin().key(), "k0");
      EXPECT_EQ((*body)["k0"], "last");
      EXPECT_EQ(std::prev(body->end()).key(), "k99");
      EXPECT_TRUE((*body)["k99"].is_null());
    } else if (*c.want == '\0') {
      ASSERT_FALSE(body.ok());
      EXPECT_EQ(body.error().error, c.want_error);
    } else {
      ASSERT_TRUE(body.ok());
      EXPECT_EQ(body->dump(), c.want);
    }
  }
}

TEST(OrderedBodyTest, ReadsAnObjectOfAHundredThousandKeysSoon) {
  // About 1.5 MB; the library's ordered object searches all its keys on every insert.
  const std::string body = many_keys(100'000, R"(,"k0":"again")");
  EXPECT_TRUE(ends_within(std::chrono::seconds(5), [&] {
    auto read = parse_ordered_action_body(body);
    if (!read.ok() || read->size() != 100'000 || read->begin().key() != "k0" || (*read)["k0"] != "again" ||
        std::prev(read->end()).key() != "k99999")
      _exit(1);
  })) << "reading 100,000 keys in sent order took more than 5 s or read them wrongly";
}

}  // namespace
}  // namespace velmora::backend
