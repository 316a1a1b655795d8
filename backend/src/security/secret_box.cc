/*
 * Encrypts and authenticates short texts under one key held in the object. seal() lays out nonce,
 * authentication tag and ciphertext in one buffer and encodes it as base64; open() undoes this and
 * checks every length before using it. Both must agree on the layout and the base64 variant, or
 * values already stored could not be read.
 */
#include "security/secret_box.h"

#include <vector>

namespace velmora::backend {

namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

}  // namespace

Result<SecretBox> SecretBox::from_hex(std::string_view hex_key) {
  SecretBox box;
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_hex2bin may stop at a non-hex character without reporting an
  // error, so the decoded length and the end position are checked as well.
  if (hex_key.size() != box.m_key.size() * 2 ||
      sodium_hex2bin(box.m_key.data(), box.m_key.size(), hex_key.data(), hex_key.size(), nullptr, &length, &end) != 0 ||
      length != box.m_key.size() || end != hex_key.data() + hex_key.size()) {
    return Error{"The secrets key must be 64 hexadecimal characters (32 bytes)."};
  }
  return box;
}

// sodium_memzero is not optimised away, as a plain memset on a dying object may be. Each copy
// wipes its own key.
SecretBox::~SecretBox() { sodium_memzero(m_key.data(), m_key.size()); }

std::string SecretBox::seal(std::string_view clear) const {
  // With a 24-byte nonce and a 16-byte tag, a 5-byte value takes 45 bytes, or 60 base64
  // characters.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
  unsigned char* nonce = sealed.data();
  // A nonce must not repeat under the same key, or the secrecy of both values is lost.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                        clear.size(), nonce, m_key.data());
  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
  text.pop_back();  // the terminating NUL
  return text;
}

std::optional<std::string> SecretBox::open(std::string_view sealed) const {
  std::vector<unsigned char> bytes(sealed.size());
  std::size_t length = 0;
  const char* end = nullptr;
  // The minimum length keeps the unsigned subtractions below from wrapping. Sealing an empty value
  // gives exactly that minimum, so it still opens.
  if (sodium_base642bin(bytes.data(), bytes.size(), sealed.data(), sealed.size(), nullptr, &length, &end, kBase64) !=
          0 ||
      end != sealed.data() + sealed.size() || length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const unsigned char* nonce = bytes.data();
  const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
  std::size_t box_length = length - crypto_secretbox_NONCEBYTES;
  std::string clear(box_length - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified before anything is decrypted; a wrong key and altered data look the same
  // here.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), box, box_length, nonce,
                                 m_key.data()) != 0) {
    return std::nullopt;
  }
  return clear;
}

}  // namespace velmora::backend
