/*
 * Builds addresses on the app's origin and sorts others by their prefix into those the window may
 * load and those handed outside. The tests compare text without parsing URLs; case matters for the
 * app's origin but not for the web and mail schemes.
 */
#include "platform/app_origin.h"

#include <algorithm>
#include <cctype>

#include "platform/script_sandbox_csp.h"

namespace velmora::platform {

std::string app_url(std::string_view path) {
  std::string url(kAppOrigin);
  url += '/';
  // Drops one leading slash, so "/index.html" and "index.html" give the same address.
  url += path.substr(path.starts_with('/') ? 1 : 0);
  return url;
}

std::optional<std::string_view> content_security_policy_for(std::string_view key) {
  if (key == "/script-sandbox.js") return kScriptSandboxCsp;
  return std::nullopt;
}

bool is_app_url(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  // "velmora://localhost.evil" or "velmora://localhost:1" are other origins.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

bool opens_outside(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (uri.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
  }
  return false;
}

bool may_navigate(std::string_view uri) {
  if (is_app_url(uri)) return true;
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  // An object URL names its origin right after "blob:", so the rest takes the same origin test.
  return uri.starts_with("blob:") && is_app_url(uri.substr(5));
}

}  // namespace velmora::platform
