// The layer rule of a source tree, checked on its quoted includes.
//
// Each folder of `root` is a layer that may include itself, the layers its row names, and
// the floor: the folders of common/ named in `floor_folders`, whose files are found under
// one of `floor_roots`. An include root means one folder: a path under a floor folder's name
// is always the floor's, so a folder of the tree with that name is a breach, and so is a
// folder without a row. Anything else a file includes with a folder in its path (a layer not
// below, a folder of another program, a file the floor does not have) is a breach.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

struct LayerRules {
  std::filesystem::path root;
  std::map<std::string, std::set<std::string>> layers;  // each folder with the folders below it
  std::set<std::string> floor_folders;
  std::vector<std::filesystem::path> floor_roots;
};

// One sentence per breach, e.g. "agent/routes.cc includes app/run.h: agent may not include
// app/."; none when the tree keeps the rule.
std::vector<std::string> layer_breaches(const LayerRules& rules);

}  // namespace velmora::testing
