// The trusted root certificates of the native sender: the system's PEM bundle as it was
// when the program was built. Nothing is read from disk at run time.
#pragma once

#include <string_view>

namespace velmora {

extern const std::string_view kCaBundle;

}  // namespace velmora
