// Random tokens, their stored digests and keyed signatures.
//
// Tokens handed to users (sessions, links, captcha passes) are 32 random bytes from
// libsodium written as lower-case hex; only their SHA-256 digest is ever stored.
#pragma once

#include <string>
#include <string_view>

namespace velmora::backend {

// A fresh token: 64 lower-case hex characters.
std::string random_token();

// Lower-case hex SHA-256 of the text; what the database keeps of a token.
std::string token_digest(std::string_view token);

// Lower-case hex HMAC-SHA256 of the message under the key.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// Compares two texts in time independent of where they differ.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace velmora::backend
