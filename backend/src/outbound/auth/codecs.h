// The text encodings the signers write and read: hex, unpadded base64url, lenient base64
// for keys that users paste, and RFC 3986 percent-encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::backend::auth {

std::string hex(std::string_view bytes);
std::string hex_upper(std::string_view bytes);

// RFC 4648 §5 without padding (the JWS form, RFC 7515 §2).
std::string base64url(std::string_view bytes);

// A key given in base64: the standard or the URL-safe alphabet, padding optional, white
// space ignored. Nothing when it is not base64 in either form.
std::optional<std::string> decode_base64_key(std::string_view text);

// Every byte but the unreserved A-Z a-z 0-9 - . _ ~ as %XX with upper-case digits
// (RFC 3986 §2.1, the encoding RFC 5849 §3.6 and AWS Signature Version 4 require).
std::string percent_encode(std::string_view text);

}  // namespace velmora::backend::auth
