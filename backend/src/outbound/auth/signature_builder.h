// The signature builder: a text to sign made from the request's parts and variables,
// hashed or HMAC-signed, encoded, and sent in headers or query parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outbound/auth/authorize.h"

namespace velmora::backend::auth {

// The placeholders of the text to sign for this request, in the listed order: method,
// url, path, query, host, body, bodySha256, bodySha512, bodyMd5, bodyBase64, contentType,
// timestamp, timestampMs, isoTimestamp, date, nonce, uuid. The body placeholders are left
// out when the body is not known here.
Placeholders signature_placeholders(const RequestView& request, const SigningValues& values);

// The signature of `text`: "hmac-sha256", "hmac-sha512", "hmac-sha384", "hmac-sha1",
// "hmac-md5" (with `key`), "sha256", "sha512", "sha1", "md5" (without), written as "hex",
// "hex-upper", "base64" or "base64url" (unpadded). Nothing for an unknown algorithm or encoding.
std::optional<std::string> sign_text(std::string_view algorithm, std::string_view encoding, std::string_view key,
                                     std::string_view text);

// An ISO 8601 time in UTC with milliseconds: "2026-01-02T03:04:05.678Z".
std::string iso_time(std::int64_t unix_ms);

}  // namespace velmora::backend::auth
