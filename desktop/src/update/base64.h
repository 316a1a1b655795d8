// Standard padded base64 (RFC 4648 §4) for the updater's key and signature texts.
//
// Decoding is libsodium's; libsodium only says that decoding failed, so a failure is
// described here by the first offending symbol and its offset, the input length, or the padding.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

// The decoded bytes, or a description of the fault.
Result<std::string> decode_base64(std::string_view text);

}  // namespace velmora
