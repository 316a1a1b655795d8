// The content type each embedded file is served with, chosen from its name at build time.
#pragma once

#include <string_view>

namespace velmora::generator {

// Strict types: scripts (modules and the script worker) are text/javascript; unknown names
// are application/octet-stream.
std::string_view content_type_for(std::string_view path);

}  // namespace velmora::generator
