// UTF-8 checks and repairs shared by the record reader, the response capture and the
// updater's signature check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// UTF-8 with every invalid sequence replaced by U+FFFD (the maximal-subpart rule).
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace velmora
