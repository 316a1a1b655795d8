// The {{name}} reference scanner: the client's edge cases, JavaScript's white space, and
// inputs that make a backtracking scanner recurse or go quadratic.
#include <gtest/gtest.h>

#include "sending/references.h"

namespace velmora::backend::sending {
namespace {

std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  for (const Reference& r : find_references(text)) out.emplace_back(r.name);
  return out;
}

TEST(References, TheClientsEdgeCases) {
  struct Case {
    std::string_view text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"{{ baseUrl }}/x", {"baseUrl"}},
      {"{{  spaced name  }}", {"spaced name"}},
      {"{{x}}{{y}}", {"x", "y"}},
      {"{{}}", {}},
      {"{{x}", {}},
      {"{{a{b}}", {}},
      {"{{{x}}}", {"x"}},
      {"{{ }}", {" "}},
      {"{{   }}", {" "}},
      {"{{$guid}}-{{$timestamp}}", {"$guid", "$timestamp"}},
      {"{{a}b}}", {}},
      {"{{a}}}", {"a"}},
      {"}}{{a", {}},
      {"{{{{a}}}}", {"a"}},
      {"{{a\nb}}", {"a\nb"}},
      {"{{\ta\r\n}}", {"a"}},
      {"plain text", {}},
      // JavaScript's \s: U+00A0, U+3000 and U+FEFF are white space, U+0085 is not.
      {"{{\xC2\xA0name\xE3\x80\x80}}", {"name"}},
      {"{{\xEF\xBB\xBFx\xE2\x80\x8A}}", {"x"}},
      {"{{\xC2\x85x}}", {"\xC2\x85x"}},
      {"{{\xE3\x80\x80}}", {"\xE3\x80\x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(names(c.text), c.want);
  }
}

TEST(References, PositionsCoverTheWholeReference) {
  auto refs = find_references("a{{{x}}}b");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].begin, 2u);
  EXPECT_EQ(refs[0].end, 7u);
}

TEST(References, HugeAdversarialInputsScanInOnePass) {
  // A backtracking engine recurses per character here; these run in one linear pass.
  const std::string braces(4 * 1024 * 1024, '{');
  EXPECT_TRUE(find_references(braces).empty());
  std::string open_runs;
  for (int i = 0; i < 500000; ++i) open_runs += "{{ab";
  EXPECT_TRUE(find_references(open_runs).empty());
  const std::string long_name = "{{" + std::string(4 * 1024 * 1024, 'n') + "}}";
  ASSERT_EQ(find_references(long_name).size(), 1u);
  std::string many;
  for (int i = 0; i < 300000; ++i) many += "{{v}}.";
  EXPECT_EQ(find_references(many).size(), 300000u);
}

}  // namespace
}  // namespace velmora::backend::sending
