// The backend's layers (backend/README.md): a folder of backend/src includes only
// itself and the folders below it listed here, so no layer ever reaches up. A new
// folder fails this test until it has its row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// The first path segment of every quoted include in the file.
std::vector<std::string> included_folders(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  const std::string prefix = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    auto path = line.substr(prefix.size());
    auto slash = path.find('/');
    if (slash != std::string::npos) out.push_back(path.substr(0, slash));
  }
  return out;
}

TEST(LayersTest, EveryFolderIncludesOnlyTheLayersBelowIt) {
  const std::filesystem::path root = VELMORA_BACKEND_SOURCE_DIR;
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder);
    auto layer = layers().find(folder);
    ASSERT_NE(layer, layers().end()) << "backend/src/" << folder << " has no row in the layer table";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      auto extension = entry.path().extension();
      if (extension != ".h" && extension != ".cc") continue;
      for (const auto& included : included_folders(entry.path())) {
        // Folders outside backend/src (the floor shared with the desktop program) are below every layer.
        if (included == folder || !folders.count(included)) continue;
        EXPECT_TRUE(layer->second.count(included))
            << std::filesystem::relative(entry.path(), root).string() << " includes " << included << "/";
      }
    }
  }
}

}  // namespace
}  // namespace velmora::backend
