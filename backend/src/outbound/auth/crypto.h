// The digests, HMACs and RSA signatures of the signers, on OpenSSL 3's EVP interface.
// Outputs are raw bytes; codecs.h writes them as text. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::backend::auth {

enum class Digest { Md5, Sha1, Sha256, Sha384, Sha512 };

std::string digest(Digest algorithm, std::string_view data);
std::string hmac(Digest algorithm, std::string_view key, std::string_view data);

// RSASSA-PKCS1-v1_5 (RFC 8017 §8.2) of `data` with the private key in `pem` (PKCS#1
// "RSA PRIVATE KEY" or PKCS#8 "PRIVATE KEY"). Fails with a sentence when the key does not
// read, is encrypted, or is not an RSA key; the key's text is never part of the sentence.
Result<std::string> rsa_sign(Digest algorithm, std::string_view pem, std::string_view data);

// Bytes from OpenSSL's CSPRNG.
std::string random_bytes(std::size_t count);

}  // namespace velmora::backend::auth
