// Where the window's pages come from: the custom scheme, its one origin, and which addresses
// a page may navigate to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

inline constexpr std::string_view kAppScheme = "velmora";
inline constexpr std::string_view kAppOrigin = "velmora://localhost";

// The Content-Security-Policy header an embedded file is served with: only the script
// sandbox worker, which runs user scripts, gets one, so that they have no network.
std::optional<std::string_view> content_security_policy_for(std::string_view key);

// "velmora://localhost/<path>" for a window's configured url ("index.html").
std::string app_url(std::string_view path);

// True for an address on the app's own origin (any path, query or fragment).
bool is_app_url(std::string_view uri);

// Navigations stay on the app's origin; blank frames and the origin's own object URLs
// (downloads of generated files) are the only other addresses allowed.
bool may_navigate(std::string_view uri);

// A link that opens in a new window (a link in rendered documentation, "Open" of a public
// page) goes to the user's own browser or mail program instead: web and mail addresses
// only, never a file, a custom scheme or anything else a handler could run.
bool opens_outside(std::string_view uri);

}  // namespace velmora::platform
