// Header: one HTTP header field as the agent's server reads and writes it.
//
// Names keep the case in which they were given; lookups ignore ASCII case (RFC 9110 §5.1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace velmora::agent {

struct Header {
  std::string name;
  std::string value;
};

// The first header whose name is `name` (ASCII case ignored), or nullptr.
const Header* find_header(const std::vector<Header>& headers, std::string_view name);

}  // namespace velmora::agent
