// Standard base64 (RFC 4648 §4) with "=" padding: the form of the request records'
// `data_base64` and `body_base64`, and of the updater's key and signature texts.
//
// Decoding accepts the canonical form only: a length that is a multiple of four, the
// alphabet alone (no white space or line breaks), padding only at the end, and unused low
// bits that are zero. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::base64 {

std::string encode(std::string_view bytes);

// The bytes, or the first fault: "Invalid symbol <byte>, offset <n>.", "Invalid padding",
// "Invalid input length: <n>" or "Invalid last symbol <byte>, offset <n>.". An empty text
// decodes to no bytes.
Result<std::string> decode(std::string_view text);

}  // namespace velmora::base64
