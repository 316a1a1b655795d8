// Semantic versions: reading, printing, the faults' texts and precedence.
#include "base/semver.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Runs parse_version, print_version and compare_versions over tables of literal versions. Accepted
// texts are parsed and printed again, refused ones are matched against the exact error text, and
// ordered pairs are compared in both directions. Every table keeps a name per row for the failure
// trace. A result is asserted to hold a value before its numbers or its printed form are read.
TEST(Version, ReadsAndPrints) {
  struct Case {
    std::string_view name, input, printed;
  };
  // Printing drops any leading 'v' and keeps the rest as written, even the zeros in "build.007".
  // The largest row uses 18446744073709551615, the highest unsigned 64-bit number.
  const Case cases[] = {
      {"plain", "1.0.1", "1.0.1"},
      {"one v", "v1.0.1", "1.0.1"},
      {"several v", "vvv1.0.1", "1.0.1"},
      {"pre-release", "1.1.0-beta.1", "1.1.0-beta.1"},
      {"build", "1.0.0+2", "1.0.0+2"},
      {"both", "v2.0.0-rc.1+build.007", "2.0.0-rc.1+build.007"},
      {"hyphen identifiers", "1.0.0-x-y--z", "1.0.0-x-y--z"},
      {"largest numbers", "18446744073709551615.0.18446744073709551615", "18446744073709551615.0.18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto version = parse_version(c.input);
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_EQ(print_version(*version), c.printed);
  }
}

TEST(Version, RefusesWithTheParsersDescription) {
  struct Case {
    std::string_view name, input, error;
  };
  // The texts are compared whole, so a change of wording breaks this table. Only a lower-case 'v'
  // is skipped: "V1.0.1" fails at its first character, while a lone "v" leaves nothing and counts
  // as empty. A leading zero is refused in a numeric pre-release identifier, though build metadata
  // may have one. The row marked too large is one above the 64-bit limit.
  const Case cases[] = {
      {"empty", "", "empty string, expected a semver version"},
      {"lone v", "v", "empty string, expected a semver version"},
      {"two parts", "1.0", "unexpected end of input while parsing patch version number"},
      {"one part", "1", "unexpected end of input while parsing minor version number"},
      {"upper-case V", "V1.0.1", "unexpected character 'V' while parsing major version number"},
      {"trailing space", "1.0.1 ", "unexpected character ' ' after patch version number"},
      {"leading zero", "01.0.0", "invalid leading zero in major version number"},
      {"leading zero in pre-release", "1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"empty pre-release", "1.0.0-", "empty identifier segment in pre-release identifier"},
      {"empty pre-release part", "1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"empty build", "1.0.0+", "empty identifier segment in build metadata"},
      {"bad build character", "1.0.0+a_b", "unexpected character '_' after build metadata"},
      {"too large", "18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"prefix other than v", "x1.0.0", "unexpected character 'x' while parsing major version number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto version = parse_version(c.input);
    ASSERT_FALSE(version.ok());
    EXPECT_EQ(version.error(), c.error);
  }
}

TEST(Version, OrdersWithPreReleaseAndBuildMetadata) {
  // Each row: the left version ranks strictly below the right one.
  struct Case {
    std::string_view name, lower, higher;
  };
  // The rows follow the order of decision: the three numbers, then the pre-release, then the
  // build. So "1.0.0-rc.1+9" stays below "1.0.0", because the pre-release settles it before the
  // build is looked at. Build metadata takes part here, although the Semantic Versioning standard
  // ignores it for precedence. "+1" and "+01" have equal value, and the shorter one ranks lower.
  // 'B' (0x42) comes before 'a' (0x61).
  const Case cases[] = {
      {"patch", "1.0.0", "1.0.1"},
      {"minor beats patch", "1.0.9", "1.1.0"},
      {"numbers, not text", "1.9.0", "1.10.0"},
      {"release above its pre-release", "1.0.0-rc.1", "1.0.0"},
      {"pre-release of the next minor above", "1.0.0", "1.1.0-beta.1"},
      {"numeric pre-release identifiers by value", "1.0.0-rc.2", "1.0.0-rc.10"},
      {"numeric below alphanumeric", "1.0.0-1", "1.0.0-alpha"},
      {"shorter pre-release list lower", "1.0.0-alpha", "1.0.0-alpha.1"},
      {"ASCII order", "1.0.0-Beta", "1.0.0-alpha"},
      {"build metadata counts", "1.0.0", "1.0.0+2"},
      {"build numbers by value", "1.0.0+2", "1.0.0+10"},
      {"equal value, fewer digits lower", "1.0.0+1", "1.0.0+01"},
      {"numeric build below alphanumeric", "1.0.0+9", "1.0.0+a"},
      {"shorter build list lower", "1.0.0+a", "1.0.0+a.b"},
      {"build after pre-release", "1.0.0-rc.1+9", "1.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lower = parse_version(c.lower);
    auto higher = parse_version(c.higher);
    ASSERT_TRUE(lower.ok() && higher.ok());
    EXPECT_EQ(compare_versions(*lower, *higher), std::strong_ordering::less);
    // The swapped comparison catches an order that is not symmetric, such as one that answers
    // "less" both ways.
    EXPECT_EQ(compare_versions(*higher, *lower), std::strong_ordering::greater);
  }
  // The 'v' prefix must leave no mark on the parsed version, or these two would not be equal.
  EXPECT_EQ(compare_versions(*parse_version("v1.0.0+b.1"), *parse_version("1.0.0+b.1")), std::strong_ordering::equal);
}

TEST(Version, ReadsThePlainNumbersOfTheApplicationsVersion) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    unsigned major, minor, patch;
  };
  const Case cases[] = {
      {"release", "1.0.0", true, 1, 0, 0},        {"large numbers", "12.345.6789", true, 12, 345, 6789},
      {"two parts", "1.0", false, 0, 0, 0},       {"four parts", "1.0.0.0", false, 0, 0, 0},
      {"leading zero", "01.0.0", false, 0, 0, 0}, {"sign", "-1.0.0", false, 0, 0, 0},
      {"letters", "1.0.x", false, 0, 0, 0},       {"empty", "", false, 0, 0, 0},
      {"trailing dot", "1.0.0.", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.ok) {
      EXPECT_FALSE(parse_version(c.text).ok());
      continue;
    }
    const Result<SemVer> v = parse_version(c.text);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
  }
}

}  // namespace
}  // namespace velmora
