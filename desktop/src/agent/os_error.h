// os_error_text: a system error as the agent reports it, "{description} (os error {code})".
#pragma once

#include <string>

namespace velmora::agent {

std::string os_error_text(int code);

}  // namespace velmora::agent
