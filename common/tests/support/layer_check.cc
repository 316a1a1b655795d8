#include "support/layer_check.h"

#include <algorithm>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Every quoted include of the file that names a folder, as written.
std::vector<std::string> included_paths(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  const std::string prefix = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string path = line.substr(prefix.size());
    path = path.substr(0, path.find('"'));
    if (path.find('/') != std::string::npos) out.push_back(path);
  }
  return out;
}

std::vector<fs::path> sources_of(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cc")) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool floor_has(const LayerRules& rules, const std::string& path) {
  return std::any_of(rules.floor_roots.begin(), rules.floor_roots.end(),
                     [&](const fs::path& floor_root) { return fs::exists(floor_root / path); });
}

}  // namespace

std::vector<std::string> layer_breaches(const LayerRules& rules) {
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(rules.root)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::vector<std::string> breaches;
  for (const std::string& folder : folders) {
    if (rules.floor_folders.count(folder)) {
      breaches.push_back(folder + "/ has the name of a floor folder: \"" + folder + "/...\" would mean two folders.");
      continue;
    }
    const auto layer = rules.layers.find(folder);
    if (layer == rules.layers.end()) {
      breaches.push_back(folder + "/ has no row in the layer table.");
      continue;
    }
    for (const fs::path& source : sources_of(rules.root / folder)) {
      const std::string file = fs::relative(source, rules.root).string();
      for (const std::string& path : included_paths(source)) {
        const std::string included = path.substr(0, path.find('/'));
        if (included == folder) continue;
        if (rules.floor_folders.count(included)) {
          if (!floor_has(rules, path)) {
            breaches.push_back(file + " includes " + path + ", which the floor (common/) does not have.");
          }
        } else if (folders.count(included)) {
          if (!layer->second.count(included)) {
            breaches.push_back(file + " includes " + path + ": " + folder + " may not include " + included + "/.");
          }
        } else {
          breaches.push_back(file + " includes " + path + ", which is neither a layer of this tree nor the floor.");
        }
      }
    }
  }
  return breaches;
}

}  // namespace velmora::testing
