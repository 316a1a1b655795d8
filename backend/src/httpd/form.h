// Reading application/x-www-form-urlencoded text (a query string or a form body).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend::httpd {

// The first value of the field `name`, percent-decoded with "+" as a space, or
// nullopt when the text has no such field. A broken escape is kept as it is.
std::optional<std::string> form_value(std::string_view encoded, std::string_view name);

}  // namespace velmora::backend::httpd
