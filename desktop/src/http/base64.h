// Standard base64 (RFC 4648 §4) with "=" padding: the form of `data_base64` and of
// `body_base64`. Decoding accepts the canonical form only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::base64 {

std::string encode(std::string_view bytes);

// Nothing when `text` is not canonical base64: a length that is not a multiple of four,
// a byte outside the alphabet (white space and line breaks included), misplaced padding,
// or unused low bits that are not zero. An empty text decodes to no bytes.
std::optional<std::string> decode(std::string_view text);

}  // namespace velmora::base64
