// The plain pages of the public web site that the signed-out pages link to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend {

// The HTML of /terms, /privacy or /help, or nullopt for any other path.
std::optional<std::string> site_page(std::string_view path);

}  // namespace velmora::backend
