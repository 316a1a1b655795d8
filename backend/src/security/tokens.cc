/*
 * Makes random tokens, digests and signatures as hex text: libsodium supplies the randomness,
 * SHA-256 and the comparison, OpenSSL the HMAC.
 */
#include "security/tokens.h"
#include "base/ascii.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>
#include <stdexcept>

namespace velmora::backend {

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string token_digest(std::string_view token) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
  // Sized for the largest digest OpenSSL has; `size` receives the real length, 32 bytes for
  // SHA-256, which gives 64 hex characters.
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &size)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return hex_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), size));
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // sodium_memcmp reads the same count from both texts, so lengths must match first; the constant
  // time holds for texts of equal length.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velmora::backend
