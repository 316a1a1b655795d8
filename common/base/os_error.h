// os_error_text: a system error as the programs report it, "{description} (os error {code})",
// e.g. "Connection refused (os error 111)". Any thread.
#pragma once

#include <string>

namespace velmora {

std::string os_error_text(int code);

}  // namespace velmora
