// The desktop program's layers (desktop/CMakeLists.txt): a folder of desktop/src includes
// only itself, the folders below it listed here, and the floor shared with the backend
// (common/base and common/http). A new folder fails this test until it has its row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "support/layer_check.h"

namespace velmora {
namespace {

// Each folder with the folders it may include, bottom to top.
const std::map<std::string, std::set<std::string>>& layers() {
  static const std::map<std::string, std::set<std::string>> table = {
      {"limits", {}},
      {"context", {"limits"}},
      {"records", {"limits"}},
      {"sender", {"limits"}},
      {"agent", {"limits", "records", "sender"}},
      {"platform", {"limits", "context"}},
      {"update", {"limits", "platform"}},
      {"app", {"limits", "context", "records", "sender", "agent", "platform", "update"}},
      {"main", {"limits", "app"}},
  };
  return table;
}

TEST(LayersTest, EveryFolderIncludesOnlyTheLayersBelowIt) {
  testing::LayerRules rules;
  rules.root = VELMORA_DESKTOP_SOURCE_DIR;
  rules.layers = layers();
  rules.floor_folders = {"base", "http"};
  rules.floor_roots = {VELMORA_COMMON_SOURCE_DIR, VELMORA_COMMON_GENERATED_DIR};
  for (const std::string& breach : testing::layer_breaches(rules)) ADD_FAILURE() << breach;
}

}  // namespace
}  // namespace velmora
