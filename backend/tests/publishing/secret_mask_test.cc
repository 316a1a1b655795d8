// The mask over published texts: every value in any case of ASCII letters, longest and
// overlapping values masked together, short values only where they stand as words, empty
// values never, and a set of values over the cap refused rather than half applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"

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

// What the mask must give, the slow way: every occurrence of every value found by its own
// search, short ones kept where they stand as words, overlapping spans joined.
std::string searched_one_by_one(const std::string& text, const std::vector<std::string>& values) {
  auto in_word = [](char c) { return is_ascii_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; };
  const std::string folded = ascii_lower(text);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& value : values) {
    const std::string wanted = ascii_lower(value);
    if (wanted.empty()) continue;
    for (auto at = folded.find(wanted); at != std::string::npos; at = folded.find(wanted, at + 1)) {
      std::size_t end = at + wanted.size();
      bool open = at == 0 || !in_word(text[at - 1]) || !in_word(text[at]);
      bool closed = end == text.size() || !in_word(text[end]) || !in_word(text[end - 1]);
      if (wanted.size() >= kMinSecretMaskedInWords || (open && closed)) spans.emplace_back(at, end);
    }
  }
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < spans.size();) {
    auto [start, end] = spans[i];
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text, at, start - at);
    out += kSecretMask;
    at = end;
  }
  return out.append(text, at);
}

TEST(SecretMaskTest, MasksAsOneSearchPerValueWouldOnRandomTexts) {
  // Few letters, word and non-word bytes and half a UTF-8 letter, so values overlap often.
  const std::string alphabet = "abAB_ -=\xc3\xa9";
  std::mt19937 random(35);
  auto some_text = [&](std::size_t longest) {
    std::string text(random() % longest, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> values(random() % 6);
    for (auto& value : values) value = some_text(7);
    const std::string text = some_text(40);
    auto mask = SecretMask::of(values);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->masked(text), searched_one_by_one(text, values)) << "round " << round;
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
