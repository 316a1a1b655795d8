// The text encodings the signers write and read beyond the floor's hex and percent-encoding
// (base/ascii.h): unpadded base64url and lenient base64 for keys that users paste.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend::auth {

// RFC 4648 §5 without padding (the JWS form, RFC 7515 §2).
std::string base64url(std::string_view bytes);

// A key given in base64: the standard or the URL-safe alphabet, padding optional, white
// space ignored. Nothing when it is not base64 in either form.
std::optional<std::string> decode_base64_key(std::string_view text);

}  // namespace velmora::backend::auth
