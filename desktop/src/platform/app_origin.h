// Where the window's pages come from: the custom scheme, its one origin, and which addresses
// a page may navigate to.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

inline constexpr std::string_view kAppScheme = "velmora";
inline constexpr std::string_view kAppOrigin = "velmora://localhost";

// The script sandbox worker runs user scripts; it gets a policy that leaves them no network.
inline constexpr std::string_view kScriptSandboxKey = "/script-sandbox.js";
inline constexpr std::string_view kScriptSandboxPolicy = "default-src 'none'; script-src 'unsafe-eval'";

// "velmora://localhost/<path>" for a window's configured url ("index.html").
std::string app_url(std::string_view path);

// True for an address on the app's own origin (any path, query or fragment).
bool is_app_url(std::string_view uri);

// Navigations stay on the app's origin; blank frames and the origin's own object URLs
// (downloads of generated files) are the only other addresses allowed.
bool may_navigate(std::string_view uri);

}  // namespace velmora::platform
