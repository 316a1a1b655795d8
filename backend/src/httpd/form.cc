/*
 * Walks the pairs between "&" signs from the left and stops at the first whose decoded name
 * matches.
 */
#include "httpd/form.h"

#include "base/ascii.h"

namespace velmora::backend::httpd {

std::optional<std::string> form_value(std::string_view encoded, std::string_view name) {
  while (!encoded.empty()) {
    auto amp = encoded.find('&');
    auto pair = encoded.substr(0, amp);
    auto eq = pair.find('=');
    // The text is split before it is decoded, so an escaped %26 or %3D stays inside its value.
    if (percent_decode(pair.substr(0, eq), Plus::Space) == name) {
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), Plus::Space);
    }
    if (amp == std::string_view::npos) break;
    encoded.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace velmora::backend::httpd
