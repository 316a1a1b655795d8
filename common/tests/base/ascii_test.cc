// The ASCII helpers every wire reader shares: classes that ignore the locale and bytes above
// 0x7F, the two trims, and the one percent-decoder with its form variant.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace velmora {
namespace {

// Checks the shared ASCII helpers against fixed tables: single-character classes first, then
// trimming, percent-decoding and finally hex and percent encoding. The trim, decode and encode
// tests run several variants over one row, so each row shows exactly where the variants part. A
// trace of the input, or of its lower-case hex for the encoders, names the row that failed.
TEST(Ascii, ClassesHoldForAsciiBytesOnly) {
  EXPECT_TRUE(is_ascii_alpha('q') && is_ascii_alpha('Q'));
  // '[' is the byte right after 'Z', so it catches an upper-case range that runs one too far.
  EXPECT_FALSE(is_ascii_alpha('1') || is_ascii_alpha('\xC3') || is_ascii_alpha('['));
  EXPECT_TRUE(is_ascii_digit('0') && is_ascii_digit('9'));
  EXPECT_FALSE(is_ascii_digit('a') || is_ascii_digit('\xD9'));
  EXPECT_TRUE(is_ascii_alnum('z') && is_ascii_alnum('5'));
  EXPECT_FALSE(is_ascii_alnum('_') || is_ascii_alnum('\xE9'));
  EXPECT_TRUE(is_ascii_hex_digit('f') && is_ascii_hex_digit('F') && is_ascii_hex_digit('7'));
  EXPECT_FALSE(is_ascii_hex_digit('g') || is_ascii_hex_digit('x'));
  EXPECT_TRUE(is_ows(' ') && is_ows('\t'));
  EXPECT_FALSE(is_ows('\r') || is_ows('\n'));
  EXPECT_TRUE(is_ascii_space('\r') && is_ascii_space('\n'));
  // Form feed and vertical tab are left out on purpose: the C library's isspace accepts both, this
  // class must not.
  EXPECT_FALSE(is_ascii_space('\f') || is_ascii_space('\v') || is_ascii_space('\xA0'));
}

TEST(Ascii, TrimsTakeTheirBlanksFromBothEnds) {
  struct Case {
    std::string_view text, ows, space;
  };
  // CR and LF tell the two trims apart: "\r\n value \r\n" stays whole under trim_ows, whose class
  // has only blank and tab. The UTF-8 no-break space survives both.
  const Case cases[] = {
      {" \tvalue\t ", "value", "value"},
      {"\r\n value \r\n", "\r\n value \r\n", "value"},
      {"a b", "a b", "a b"},
      {" \t ", "", ""},
      {"", "", ""},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(trim_ows(c.text), c.ows);
    EXPECT_EQ(trim_ascii_space(c.text), c.space);
  }
}

TEST(Ascii, PercentDecodingKeepsWhatIsNotAnEscape) {
  struct Case {
    std::string_view text, url, form;
  };
  // A '%' without two hex digits after it is kept, and reading goes on at the very next byte: in
  // "%%41" the first '%' stays and "%41" still becomes 'A'.
  const Case cases[] = {
      {"%41%62c", "Abc", "Abc"},
      {"a+b%2Bc", "a+b+c", "a b+c"},
      {"%e2%82%AC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"100%", "100%", "100%"},
      {"%4", "%4", "%4"},
      {"%zz%4g", "%zz%4g", "%zz%4g"},
      {"%%41", "%A", "%A"},
      {"%00end", std::string_view("\0end", 4), std::string_view("\0end", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(percent_decode(c.text), c.url);
    // Only a literal '+' turns into a blank; an escaped one stays a plus, so "a+b%2Bc" gives "a
    // b+c".
    EXPECT_EQ(percent_decode(c.text, Plus::Space), c.form);
  }
}

TEST(Ascii, HexAndPercentEncodingWriteEveryByte) {
  struct Case {
    std::string_view bytes, lower, upper, percent;
  };
  // The row with a NUL passes its length, since a view built from the bare literal would end at
  // the first byte.
  const Case cases[] = {
      {"", "", "", ""},
      {"az09-._~", "617a30392d2e5f7e", "617A30392D2E5F7E", "az09-._~"},
      {std::string_view("\0\x0F\x10\xFF", 4), "000f10ff", "000F10FF", "%00%0F%10%FF"},
      {"a b+c/é", "6120622b632fc3a9", "6120622B632FC3A9", "a%20b%2Bc%2F%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lower));
    EXPECT_EQ(hex_encode(c.bytes), c.lower);
    EXPECT_EQ(hex_encode(c.bytes, HexCase::Upper), c.upper);
    EXPECT_EQ(percent_encode(c.bytes), c.percent);
  }
  for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(hex_digit(n), "0123456789abcdef"[n]);
}

}  // namespace
}  // namespace velmora
