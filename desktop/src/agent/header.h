// Header: one HTTP header field as the agent's server reads and writes it.
//
// Names keep the case in which they were given; lookups ignore ASCII case (RFC 9110 §5.1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::agent {

struct Header {
  std::string name;
  std::string value;
};

// True when a and b are equal ignoring the case of ASCII letters.
bool equals_ignore_case(std::string_view a, std::string_view b);

// The first header whose name is `name` (ASCII case ignored), or nullptr.
const Header* find_header(const std::vector<Header>& headers, std::string_view name);

// `text` with ASCII letters in lower case.
std::string ascii_lower(std::string_view text);

}  // namespace velmora::agent
