#include "base/os_error.h"

#include <string.h>

#include <cctype>

namespace velmora {

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not live in `buffer`.
  std::string description = ::strerror_r(code, buffer, sizeof buffer);
  while (!description.empty() && std::isspace(static_cast<unsigned char>(description.back()))) {
    description.pop_back();
  }
  return description + " (os error " + std::to_string(code) + ")";
}

}  // namespace velmora
