// OAuth 1.0 request signing (RFC 5849 §3.4), the parts the scheme is made of.
//
// The scheme (schemes.h) signs the oauth_* parameters together with the URL's query and an
// x-www-form-urlencoded body; HMAC-SHA256 and HMAC-SHA512 follow §3.4.2 with the other
// digest; PLAINTEXT (§3.4.4) sends the key itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/records.h"
#include "http/url.h"

namespace velmora::backend::auth {

// application/x-www-form-urlencoded pairs decoded ("+" is a space; §3.4.1.3.1).
std::vector<Pair> decode_form(std::string_view text);

// §3.4.1.3.2: every name and value encoded, sorted by name then value, joined with "=" and "&".
std::string oauth1_normalized_parameters(const std::vector<Pair>& parameters);

// §3.4.1: METHOD&encoded base URI&encoded normalized parameters.
std::string oauth1_base_string(std::string_view method, const url::Url& url, const std::vector<Pair>& parameters);

// The oauth_signature value for "HMAC-SHA1", "HMAC-SHA256", "HMAC-SHA512" or "PLAINTEXT";
// nothing for any other method.
std::optional<std::string> oauth1_signature(std::string_view method, std::string_view base_string,
                                            std::string_view consumer_secret, std::string_view token_secret);

}  // namespace velmora::backend::auth
