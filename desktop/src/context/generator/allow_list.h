// Build step: permission manifests + the capability -> the resolved allow-list.
//
// The capability names permissions as "<plugin>:<name>"; a name is a permission set
// ("default") or an implied per-operation permission ("allow-<op>", "deny-<op>"). Sets are
// expanded recursively; members of a plugin's set without a plugin prefix belong to it.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::generator {

struct Manifest {
  std::string plugin;
  std::vector<std::string> operations;
  std::vector<std::string> default_set;
};

struct ResolvedPermissions {
  std::vector<Manifest> manifests;  // sorted by plugin
  std::vector<std::string> windows;
  bool local = false;
  std::set<std::string> allowed;  // "<plugin>.<operation>"
  std::set<std::string> denied;
};

// Reads every *.json manifest in the folder and the capability file, then resolves.
Result<ResolvedPermissions> resolve_permissions(const std::filesystem::path& manifest_dir,
                                                const std::filesystem::path& capability_file);

}  // namespace velmora::generator
