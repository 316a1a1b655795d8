// The permission authority: which framework operations a window's page may call.
//
// The manifests and the allow-list are resolved by the build (desktop/config/permissions and
// capabilities) and compiled in; nothing is added or read at run time. The program's own
// commands are not framework operations and never pass through here. Read-only after
// start-up, so any thread may ask.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class PageContext { Local, Remote };

struct Grant {
  PageContext context;
  std::vector<std::string> windows;  // label patterns; "*" matches any run of characters
};

// One framework plugin's operations and its default set; every operation has an implied
// "allow-<operation>" and "deny-<operation>" permission.
struct PermissionManifest {
  std::string plugin;
  std::vector<std::string> operations;
  std::vector<std::string> default_set;
};

struct PermissionAuthority {
  std::vector<PermissionManifest> manifests;
  std::map<std::string, std::vector<Grant>> allowed;  // key: "<plugin>.<operation>"
  std::map<std::string, std::vector<Grant>> denied;
};

// The key of one operation in the allow-list.
std::string operation_key(std::string_view plugin, std::string_view operation);

// True when a grant for the operation matches the window label and the page's context and
// no denial does.
bool is_allowed(const PermissionAuthority& authority, std::string_view plugin, std::string_view operation,
                std::string_view window_label, PageContext context);

}  // namespace velmora
