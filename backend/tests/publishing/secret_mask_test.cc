// The mask over published texts: every value in any case of ASCII letters, longest and
// overlapping values masked together, short values only where they stand as words, empty
// values never, and a set of values over the cap refused rather than half applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publishing/limits.h"
#include "publishing/secret_mask.h"

namespace velmora::backend {
namespace {

TEST(SecretMaskTest, MasksEveryValueWhereverItStands) {
  struct Case {
    std::string name;
    std::vector<std::string> values;
    std::string text, want;
  };
  const Case cases[] = {
      {"no values", {}, "sekret-123", "sekret-123"},
      {"an empty value", {""}, "text", "text"},
      {"one value, twice", {"sekret-123"}, "a sekret-123 b sekret-123", "a •••••• b ••••••"},
      {"any letter case", {"Sekret-ABC"}, "SEKRET-abc and sekret-abc", "•••••• and ••••••"},
      {"inside a word", {"sekret"}, "xsekretx", "x••••••x"},
      {"at both ends", {"sekret"}, "sekret", "••••••"},
      {"one inside another", {"sekret", "my-sekret-2"}, "my-sekret-2 sekret", "•••••• ••••••"},
      {"two that overlap", {"sekret-123", "123-tail"}, "sekret-123-tail!", "••••••!"},
      {"three in a chain", {"aaaa-bbbb", "bbbb-cccc", "cccc-dddd"}, "aaaa-bbbb-cccc-dddd", "••••••"},
      {"side by side", {"sekret"}, "sekretsekret", "••••••••••••"},
      {"a longer one over two", {"bbbb", "dddd", "abbbbcdddde"}, "abbbbcdddde", "••••••"},
      {"the shorter of two starting alike", {"sekret", "sekret-long"}, "sekret-lon", "••••••-lon"},
      {"a failed longer match", {"abcdx", "bcde"}, "abcde", "a••••••"},
      {"UTF-8 bytes", {"clé-secrète"}, "la clé-secrète ici", "la •••••• ici"},
      {"non-ASCII letters keep their case", {"clé-É"}, "clé-é", "clé-é"},
      {"a short one as a word", {"ab"}, "ab, cab abc (ab) _ab ab", "••••••, cab abc (••••••) _ab ••••••"},
      {"a short one inside a UTF-8 word", {"é"}, "café é", "café ••••••"},
      {"a short one that ends in a mark", {"=1"}, "a=1 x=12", "a•••••• x=12"},
      {"short ones of each length", {"a", "bc", "def"}, "a bc def abc", "•••••• •••••• •••••• abc"},
      {"a short one inside a longer value", {"ab", "xxabxx"}, "xxabxx ab", "•••••• ••••••"},
      {"the mask itself holds no value", {"••"}, "a •• b", "a •••••• b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mask = SecretMask::of(c.values);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->masked(c.text), c.want);
  }
}

TEST(SecretMaskTest, MasksEveryTextOfAJsonValueButNotItsNames) {
  auto mask = SecretMask::of({"sekret-123"});
  ASSERT_TRUE(mask);
  auto value = nlohmann::json::parse(R"({"sekret-123": ["a sekret-123", 7, true, null, {"url": "?k=SEKRET-123"}]})");
  mask->mask_texts(value);
  EXPECT_EQ(value, nlohmann::json::parse(R"({"sekret-123": ["a ••••••", 7, true, null, {"url": "?k=••••••"}]})"));
}

TEST(SecretMaskTest, ManyValuesMaskInOnePassAndTooManyAreRefused) {
  // Two thousand values that share their first characters, over a text that holds the last.
  std::vector<std::string> values;
  for (int i = 0; i < 2000; ++i) values.push_back("token-" + std::to_string(100000 + i));
  auto mask = SecretMask::of(values);
  ASSERT_TRUE(mask);
  std::string text(100000, 'x');
  text += "token-101999";
  EXPECT_EQ(mask->masked(text), std::string(100000, 'x') + "••••••");

  // Values the cap cannot hold are refused: a mask that hid some of them would show the rest.
  std::vector<std::string> over(2, std::string(kMaxMaskedSecretBytes / 2, 'a'));
  over[1].back() = 'b';
  over.push_back("c");
  EXPECT_FALSE(SecretMask::of(over));
  over.pop_back();
  EXPECT_TRUE(SecretMask::of(over));
  // The same value twice counts once.
  EXPECT_TRUE(SecretMask::of({over[0], over[0], over[1]}));
}

}  // namespace
}  // namespace velmora::backend
