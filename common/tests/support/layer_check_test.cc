// The layer check itself, on small trees written for each case: what the programs' layer
// tests rely on it to catch.
#include "support/layer_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::map<std::string, std::string> tree;  // path below the tree's root or "floor/..." -> text
  std::vector<std::string> breaches;
};

// Two layers, low below high, and a floor with base/ and http/; `http` also has a row of
// the tree's in the cases that add it, which does not make a tree folder of that name right.
LayerRules rules_for(const fs::path& dir, bool tree_has_http) {
  LayerRules rules;
  rules.root = dir / "src";
  rules.layers = {{"low", {}}, {"high", {"low"}}};
  if (tree_has_http) rules.layers["http"] = {};
  rules.floor_folders = {"base", "http"};
  rules.floor_roots = {dir / "floor"};
  return rules;
}

void write_tree(const fs::path& dir, const std::map<std::string, std::string>& tree) {
  for (const auto& [path, text] : tree) {
    const fs::path file = path.rfind("floor/", 0) == 0 ? dir / path : dir / "src" / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
}

TEST(LayerCheck, NamesEveryBreachOfTheRule) {
  const std::map<std::string, std::string> floor = {{"floor/base/result.h", ""}, {"floor/http/url.h", ""}};
  const Case cases[] = {
      {"a tree that keeps the rule",
       {{"low/a.h", "#include <string>\n#include \"base/result.h\"\n#include \"http/url.h\"\n"},
        {"high/b.cc", "#include \"high/b.h\"\n#include \"low/a.h\"\n"},
        {"high/b.h", ""}},
       {}},
      {"a layer that reaches up",
       {{"low/a.cc", "#include \"high/b.h\"\n"}, {"high/b.h", ""}},
       {"low/a.cc includes high/b.h: low may not include high/."}},
      {"a reach into a folder outside the tree",
       {{"high/b.cc", "#include \"agent/routes.h\"\n#include \"platform/main_thread.h\"\n"}},
       {"high/b.cc includes agent/routes.h, which is neither a layer of this tree nor the floor.",
        "high/b.cc includes platform/main_thread.h, which is neither a layer of this tree nor the floor."}},
      {"a floor folder's file that the floor does not have",
       {{"low/a.cc", "#include \"http/sender.h\"\n"}},
       {"low/a.cc includes http/sender.h, which the floor (common/) does not have."}},
      {"a folder without a row", {{"extra/c.h", ""}, {"low/a.h", ""}}, {"extra/ has no row in the layer table."}},
      {"nested files are checked too",
       {{"low/deep/er/a.h", "#include \"high/b.h\"\n"}, {"high/b.h", ""}},
       {"low/deep/er/a.h includes high/b.h: low may not include high/."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::path(::testing::TempDir()) / ("layer_check_" + std::to_string(&c - cases));
    fs::remove_all(dir);
    write_tree(dir, floor);
    write_tree(dir, c.tree);
    EXPECT_EQ(layer_breaches(rules_for(dir, false)), c.breaches);
    fs::remove_all(dir);
  }
}

TEST(LayerCheck, AFolderNamedLikeAFloorFolderIsABreachAndItsFilesAreNotTheFloors) {
  const fs::path dir = fs::path(::testing::TempDir()) / "layer_check_shadow";
  fs::remove_all(dir);
  write_tree(dir, {{"floor/http/url.h", ""},
                   {"http/sender.h", "#include \"http/url.h\"\n"},
                   {"low/a.cc", "#include \"http/url.h\"\n#include \"http/sender.h\"\n"},
                   {"high/b.cc", "#include \"http/url.h\"\n"}});
  const std::vector<std::string> want = {"http/ has the name of a floor folder: \"http/...\" would mean two folders.",
                                         "low/a.cc includes http/sender.h, which the floor (common/) does not have."};
  EXPECT_EQ(layer_breaches(rules_for(dir, true)), want);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::testing
