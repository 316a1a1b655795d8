// What YAML aliases are charged: each alias costs the bytes, the values and the levels of
// the node it stands for, so a small file that expands past the import's size, its value
// count or its nesting is refused while it is read, and one within them reads whole.
#include <gtest/gtest.h>

#include <string>

#include "formats/document.h"
#include "formats/yaml_document.h"

namespace velmora::backend::formats {
namespace {

constexpr const char* kTooLarge = "The file's YAML expands to more than 25 MB; an import is limited to that.";
constexpr const char* kTooDeep = "The file is nested more than 128 levels deep; an import is limited to that.";
constexpr const char* kTooMany = "The file holds more than 1,000,000 values; an import is limited to that.";

// A list of `count` aliases of the anchored node `anchored`.
std::string aliases_of(const std::string& anchored, int count) {
  std::string yaml = "big: &big " + anchored + "\nlist:\n";
  for (int i = 0; i < count; ++i) yaml += "  - *big\n";
  return yaml;
}

std::string brackets(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(YamlDocumentTest, AliasesAreChargedByWhatTheyExpandTo) {
  struct Case {
    const char* name;
    std::string yaml;
    const char* want_error;  // null: the document reads
  };
  const std::string text_40k = "'" + std::string(40'000, 'x') + "'";
  // 100 keys of 400 bytes: the map's keys cost as much as its values.
  std::string wide_keys = "{";
  for (int i = 0; i < 100; ++i) wide_keys += (i ? ", k" : "k") + std::to_string(i) + std::string(400, 'k') + ": 1";
  wide_keys += "}";
  std::string chain = "a0: &a0 " + brackets(60) + "\n";
  for (int i = 1; i <= 3; ++i)
    chain += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + ", *a" +
             std::to_string(i - 1) + "]\n";
  const Case cases[] = {
      // About 80 KB of file for 400 MB of text.
      {"bytes: 10,000 aliases of a 40 KB text", aliases_of(text_40k, 10'000), kTooLarge},
      {"bytes: aliased keys", aliases_of(wide_keys, 1'000), kTooLarge},
      {"bytes: within the size", aliases_of(text_40k, 500), nullptr},
      {"levels: a 100-level list aliased 100 levels down",
       "a: &a " + brackets(100) + "\nb: " + std::string(100, '[') + "*a" + std::string(100, ']'), kTooDeep},
      {"levels: a chain of aliases, each a level deeper",
       chain + "a4: [[*a3]]\n" + "a5: " + std::string(66, '[') + "*a3" + std::string(66, ']'), kTooDeep},
      {"levels: an alias that fits",
       "a: &a " + brackets(60) + "\nb: " + std::string(60, '[') + "*a" + std::string(60, ']'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse_document(c.yaml);
    if (c.want_error) {
      EXPECT_EQ(doc.ok() ? std::string("read") : doc.error(), c.want_error);
    } else {
      EXPECT_TRUE(doc.ok()) << doc.error();
    }
  }
}

TEST(YamlDocumentTest, AValueCountPastTheCapStopsAtTheAliasThatPassesIt) {
  std::string thousand = "[0";
  for (int i = 1; i < 1'000; ++i) thousand += ", 0";
  thousand += "]";
  // 1,001 values a copy, beside the 1,005 of the file itself: 997 copies fit, 998 do not.
  auto fits = parse_document(aliases_of(thousand, 997));
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ((*fits)["list"].size(), 997u);
  EXPECT_EQ((*fits)["list"][996].size(), 1'000u);
  auto passes = parse_document(aliases_of(thousand, 998));
  ASSERT_FALSE(passes.ok());
  EXPECT_EQ(passes.error(), kTooMany);
}

TEST(YamlDocumentTest, AnExpandedDocumentReadsWhole) {
  auto doc =
      parse_yaml("base: &b {name: 'a long enough name', list: [1, 2]}\ncopies: [*b, *b]\nkey: &k word\n*k : v\n");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ((*doc)["copies"].dump(), R"([{"name":"a long enough name","list":[1,2]},)"
                                     R"({"name":"a long enough name","list":[1,2]}])");
  EXPECT_EQ((*doc)["word"], "v");
}

}  // namespace
}  // namespace velmora::backend::formats
