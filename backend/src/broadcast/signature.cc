/*
 * Builds the hex HMAC-SHA256 text that authorises a channel subscription and compares two such
 * texts in constant time. Both functions are stateless: a check computes the expected text with
 * the first and passes it to the second with the one received.
 */
#include "broadcast/signature.h"
#include "base/ascii.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace velmora::backend {

std::string channel_signature(std::string_view secret, std::string_view socket_id, std::string_view channel,
                              std::string_view channel_data) {
  std::string message;
  message.reserve(socket_id.size() + channel.size() + channel_data.size() + 2);
  message.append(socket_id).append(":").append(channel);
  // Empty data adds no trailing colon: socket "1.2" and channel "a" sign as "1.2:a".
  if (!channel_data.empty()) message.append(":").append(channel_data);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &digest_size) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 is not available.");
  }

  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest), digest_size));
}

bool signatures_match(std::string_view expected, std::string_view given) {
  // The length of a hex HMAC is public; only the contents must not leak.
  if (expected.size() != given.size()) return false;
  // CRYPTO_memcmp reads the same byte count from both sides, so the equal lengths checked above
  // are its precondition.
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace velmora::backend
