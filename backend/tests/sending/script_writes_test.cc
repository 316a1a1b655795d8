// What a script's writes do to a scope: unset before set, the caller's current value,
// new names only for editors, and the shapes refused.
#include <gtest/gtest.h>

#include "sending/script_writes.h"

namespace velmora::backend::sending {
namespace {

using nlohmann::json;
using Current = std::vector<std::pair<std::string, std::optional<std::string>>>;

// An unset and a set of the same name collapse into one write: "both" is in the two lists and
// comes out once, with its set value "final".
TEST(ScriptWrites, UnsetThenSetOverTheCallersCurrentValues) {
  auto writes = read_script_writes(json{{"token", "abc"}, {"fresh", "1"}, {"both", "final"}},
                                   json::array({"old", "both", "unknown"}));
  ASSERT_TRUE(writes) << writes.error();
  const std::set<std::string, std::less<>> existing = {"token", "old", "both"};

  const WritePlan editor = plan_script_writes(*writes, existing, MayAdd::Yes);
  // The order matters to this vector comparison: the unset "old" first, then the set names in the
  // sorted key order of nlohmann::json. "unknown" is not in existing, so unsetting it leaves no
  // entry here, nor in added or skipped.
  EXPECT_EQ(editor.current, (Current{{"old", std::nullopt}, {"both", "final"}, {"token", "abc"}}));
  EXPECT_EQ(editor.added, (std::vector<std::pair<std::string, std::string>>{{"fresh", "1"}}));
  EXPECT_TRUE(editor.skipped.empty());

  // Without the right to add, writes to existing names are unchanged, and the new name "fresh"
  // moves from added to skipped instead of failing the plan.
  const WritePlan viewer = plan_script_writes(*writes, existing, MayAdd::No);
  EXPECT_EQ(viewer.current, editor.current);
  EXPECT_TRUE(viewer.added.empty());
  EXPECT_EQ(viewer.skipped, std::vector<std::string>{"fresh"});
}

TEST(ScriptWrites, ShapesThatAreRefused) {
  struct Case {
    const char* name;
    json set;
    json unset;
    const char* want;
  };
  // Each row breaks one rule and leaves the other argument valid or null, so the message can only
  // come from that rule. The overlong name has 201 characters, one past the limit.
  const Case cases[] = {
      {"set is a list", json::array(), json::array(), "The values to set must be an object of texts."},
      {"unset is an object", json::object(), json::object(), "The names to unset must be a list of texts."},
      {"a number to set", json{{"n", 1}}, json(), "The value of \"n\" must be a text."},
      {"a number to unset", json(), json::array({1}), "The names to unset must be a list of texts."},
      {"a blank name", json{{"  ", "x"}}, json(), "A variable name cannot be blank."},
      {"an overlong name", json{{std::string(201, 'n'), "x"}}, json(),
       "A variable name can be at most 200 characters long."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto writes = read_script_writes(c.set, c.unset);
    ASSERT_FALSE(writes);
    EXPECT_EQ(writes.error(), c.want);
  }
  json many = json::object();
  // Names v0 to v500 make 501 distinct keys, one more than the cap.
  for (int i = 0; i < 501; ++i) many["v" + std::to_string(i)] = "x";
  EXPECT_EQ(read_script_writes(many, json()).error(), "A script can write at most 500 variables at once.");
  // Null on both sides reads as no writes, not as a refused shape.
  EXPECT_TRUE(read_script_writes(json(), json()));
}

}  // namespace
}  // namespace velmora::backend::sending
