// The backend's layers (backend/README.md): a folder of backend/src includes only
// itself, the folders below it listed here, and the floor shared with the desktop program
// (common/base and common/http), so no layer ever reaches up and nothing reaches into the
// desktop program. A new folder fails this test until it has its row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "support/layer_check.h"

namespace velmora::backend {
namespace {

// Each folder with the folders it may include, bottom to top.
const std::map<std::string, std::set<std::string>>& layers() {
  static const std::map<std::string, std::set<std::string>> table = {
      {"core", {}},
      {"db", {}},
      {"security", {"core"}},
      {"broadcast", {"httpd"}},
      {"pages", {}},
      {"httpd", {}},
      {"publishing", {"core", "db", "security", "store"}},
      {"outbound", {}},
      {"sending", {"outbound"}},
      {"formats", {"core"}},
      {"mocks", {"core", "formats"}},
      {"store", {"core", "db", "security"}},
      {"captcha", {"core", "db", "security", "store"}},
      {"mail", {"core", "security"}},
      {"api", {"core", "db", "security", "store"}},
      {"realtime", {"core", "db", "security", "store", "api", "broadcast"}},
      {"actions",
       {"core", "db", "security", "formats", "mocks", "store", "publishing", "captcha", "mail", "api", "realtime",
        "outbound", "sending"}},
      {"tasks", {"core", "db", "store"}},
      {"server",
       {"core", "db", "security", "broadcast", "pages", "httpd", "formats", "mocks", "outbound", "sending", "store",
        "publishing", "captcha", "mail", "api", "realtime", "actions"}},
  };
  return table;
}

TEST(LayersTest, EveryFolderIncludesOnlyTheLayersBelowIt) {
  testing::LayerRules rules;
  rules.root = VELMORA_BACKEND_SOURCE_DIR;
  rules.layers = layers();
  rules.floor_folders = {"base", "http"};
  rules.floor_roots = {VELMORA_COMMON_SOURCE_DIR, VELMORA_COMMON_GENERATED_DIR};
  for (const std::string& breach : testing::layer_breaches(rules)) ADD_FAILURE() << breach;
}

}  // namespace
}  // namespace velmora::backend
