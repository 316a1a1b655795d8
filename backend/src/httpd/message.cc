/*
 * Finds a header by exact comparison; the view returned points into the head's own strings.
 */
#include "httpd/message.h"

namespace velmora::backend::httpd {

std::string_view RequestHead::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

}  // namespace velmora::backend::httpd
