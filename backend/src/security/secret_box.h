// Values sealed at rest: libsodium's crypto_secretbox (XSalsa20-Poly1305) under one
// 32-byte key, given as 64 hex characters (a setting, or the file the data folder
// keeps for it). A sealed value is the base64 text of a fresh random nonce followed
// by the box, so the same value sealed twice never looks the same.
#pragma once

#include <sodium.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::backend {

class SecretBox {
 public:
  // The key from its hex text; refuses anything but 64 hex characters.
  static Result<SecretBox> from_hex(std::string_view hex_key);

  SecretBox(const SecretBox& other) = default;
  SecretBox& operator=(const SecretBox& other) = default;
  ~SecretBox();

  std::string seal(std::string_view clear) const;
  // The clear value, or nullopt when the text was not sealed under this key or was altered.
  std::optional<std::string> open(std::string_view sealed) const;

 private:
  SecretBox() = default;
  std::array<unsigned char, crypto_secretbox_KEYBYTES> m_key{};
};

}  // namespace velmora::backend
