/*
 * Runs the parser over two tables of command lines, one it must accept and one it must refuse, and
 * compares every parsed value or the whole error text. It calls the parser directly, so no argv is
 * built and nothing is printed. Each row is traced by its name, which tells a failing row from its
 * neighbours.
 */
#include "bench_options.h"

#include <gtest/gtest.h>

namespace velmora::bench {
namespace {

// The defaults differ from each other and from the numbers given in the accepted rows, so a
// swapped or wrongly filled setting shows.
constexpr BenchSetting kSettings[] = {{"runs", 9}, {"rounds", 3}};

TEST(BenchOptions, ReadsSettingsCheckAndOutFolder) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> args;
    bool check;
    std::string out;
    std::vector<int> values;
  };
  // Every row here is parsed with the out folder allowed; values holds both settings even when the
  // words give fewer.
  const Case cases[] = {
      {"nothing given: the defaults", {}, false, "", {9, 3}},
      {"the first setting only", {"2"}, false, "", {2, 3}},
      {"both settings", {"2", "1"}, false, "", {2, 1}},
      {"check before the settings", {"--check", "1"}, true, "", {1, 3}},
      {"check after them", {"1", "1", "--check"}, true, "", {1, 1}},
      {"an out folder", {"--out", "/tmp/shots", "4"}, false, "/tmp/shots", {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto options = parse_bench_options("some_bench", c.args, kSettings, OutFolder::Taken);
    // Stops the test at a refused row, because the lines below dereference the result.
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->check, c.check);
    EXPECT_EQ(options->out, c.out);
    EXPECT_EQ(options->values, c.values);
  }
}

TEST(BenchOptions, RefusesWrongCommandLinesWithTheUsage) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> args;
    OutFolder out;
    std::string_view want;
  };
  // The out column changes both the verdict and the usage line: when refused, --out is an unknown
  // option and the usage leaves it out; when taken, only the missing folder is wrong. The row with
  // "3" and "2x" shows that a good first setting does not hide a bad second one, and that the
  // message names the setting at fault.
  const Case cases[] = {
      {"a word for a number",
       {"many"},
       OutFolder::Taken,
       "some_bench: runs must be a positive whole number, not 'many'\n"
       "usage: some_bench [--check] [--out DIR] [runs=9] [rounds=3]"},
      {"a number with a tail",
       {"3", "2x"},
       OutFolder::Taken,
       "some_bench: rounds must be a positive whole number, not '2x'\n"
       "usage: some_bench [--check] [--out DIR] [runs=9] [rounds=3]"},
      {"zero",
       {"0"},
       OutFolder::Refused,
       "some_bench: runs must be a positive whole number, not '0'\n"
       "usage: some_bench [--check] [runs=9] [rounds=3]"},
      {"a negative number",
       {"-2"},
       OutFolder::Refused,
       "some_bench: runs must be a positive whole number, not '-2'\nusage: some_bench [--check] [runs=9] [rounds=3]"},
      {"one setting too many",
       {"1", "1", "1"},
       OutFolder::Refused,
       "some_bench: too many settings\nusage: some_bench [--check] [runs=9] [rounds=3]"},
      {"an unknown option",
       {"--quick"},
       OutFolder::Refused,
       "some_bench: unknown option --quick\nusage: some_bench [--check] [runs=9] [rounds=3]"},
      {"an out folder where none is kept",
       {"--out", "/tmp/x"},
       OutFolder::Refused,
       "some_bench: unknown option --out\nusage: some_bench [--check] [runs=9] [rounds=3]"},
      {"out without its folder",
       {"--out"},
       OutFolder::Taken,
       "some_bench: --out needs a folder\nusage: some_bench [--check] [--out DIR] [runs=9] [rounds=3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto options = parse_bench_options("some_bench", c.args, kSettings, c.out);
    ASSERT_FALSE(options);
    // Compares the full text, so a change to the wording or to the usage format must be made here
    // as well.
    EXPECT_EQ(options.error(), c.want);
  }
}

}  // namespace
}  // namespace velmora::bench
