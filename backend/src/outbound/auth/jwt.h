// JSON Web Tokens (RFC 7519) signed as JWS (RFC 7515) with HS256/384/512 (HMAC-SHA-2) or
// RS256/384/512 (RSASSA-PKCS1-v1_5, RFC 7518 §3.3), the parts the scheme is made of.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::backend::auth {

// BASE64URL of the signature over `signing_input` ("<header>.<payload>", both already
// base64url). `key` is the HMAC key's bytes for HS*, the private key's PEM for RS*.
Result<std::string> jws_signature(std::string_view algorithm, std::string_view signing_input, std::string_view key);

}  // namespace velmora::backend::auth
